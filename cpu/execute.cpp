// One step (dinst) beyond the cached instruction, and the instruction text.

#include "cpu/format.h"
#include "cpu/handlers.h"
#include "cpu/machine.h"

namespace korvu {

// Takes the part of a step where an interrupt may be entered or pc may stand on a vector address.
// `opcode` is the byte at pc on entry, so it is run only if no service has moved pc.
void Machine::dinst_interrupt_or_vector(uint8_t opcode) {
    // In exact mode a pc in the vectors skips the interrupt check altogether. Elsewhere service is
    // tried only while attention_ is set, and when exact_service() returns true the step is used
    // up and the opcode is not fetched.
    if (exact()) {
        // The chip's vectors start at $FFD6; the reserved words below them are memory like any
        // other, where a monitor keeps code (BUFFALO's jump table: OUTSTRG at $FFC7).
        if (pc >= 0xFFD6)
            vector_fetch();
        else if (!attention_ || !exact_service())
            fetch(opcode);
        return;
    }
    // Classic mode services first and tests pc afterwards, because the service may have changed
    // it. The bound is the one fetch_uncached() uses for caching: nothing above $FFBF is kept
    // decoded.
    service_interrupts();
    // An entered interrupt leaves pc on its vector, so the opcode read before is not used.
    if (pc > 0xFFBF)
        vector_fetch();
    else
        fetch(opcode);
}

// `stops` is indexed by a 16-bit address, so it must hold 65536 bytes; a nonzero byte marks an
// address to stop at. The guard comes before the cast, since -1 would become a count of 2^64 - 1.
int Machine::run_steps(int steps, const uint8_t* stops) {
    if (steps <= 0) return 0;
    return int(run(uint64_t(steps), [stops](uint16_t at) { return stops[at] != 0; }));
}

void Machine::finish_int() {
    INT = false;
    host.do_int();
    cc |= ccr::I;
}

std::string Machine::string() const { return insn_string(text); }

std::string insn_string(const InsnText& text) {
    switch (text.kind) {
        case InsnText::none:
        case InsnText::kept: return "";
        case InsnText::test: return "Error: not TEST mode";
        case InsnText::stop_disabled: return "STOP disabled -> NOP";
        case InsnText::stop: return "Processor <STOP>";
        case InsnText::unknown: return format("ERROR: Unknown instruction $%02X", text.opcode);
        case InsnText::bad_y: return "ERROR: Bad Y operator";
        case InsnText::vector: return format("Vector to $%04X", text.vector_target);
        case InsnText::entry:
            return format("%s interrupt, vector to $%04X", Machine::interrupt_name(text.entered), text.vector_target);
        case InsnText::waiting: return "WAI: waiting for an interrupt";
        case InsnText::reset:
            return format("%s reset, vector to $%04X", Machine::interrupt_name(text.entered), text.vector_target);
        case InsnText::op: break;
    }
    // Only the kind `op` gets this far, and the decoder sets `row` for that kind alone.
    const Op& row = *text.row;
    const auto& by = text.bytes;
    unsigned word = unsigned(by[0]) << 8 | by[1];
    // The mnemonic is padded to ten columns so that operands line up; an inherent instruction has
    // none and gets no trailing blanks.
    std::string s = row.mode == Mode::inh ? row.mnemonic : format("%-10s", row.mnemonic);
    switch (row.mode) {
        case Mode::inh: break;
        case Mode::imm8: s += format("#$%02X", by[0]); break;
        case Mode::imm16: s += format("#$%04X", word); break;
        case Mode::dir:
        // A branch shows its raw offset byte, not the address it leads to: a BRA six bytes back
        // prints $FA.
        case Mode::rel: s += format("$%02X", by[0]); break;
        case Mode::idx: s += format("$%02X,X", by[0]); break;
        case Mode::idy: s += format("$%02X,Y", by[0]); break;
        case Mode::ext: s += format("$%04X", word); break;
        case Mode::bit_dir: s += format("$%02X $%02X", by[0], by[1]); break;
        case Mode::bit_idx: s += format("$%02X,X $%02X", by[0], by[1]); break;
        case Mode::bit_idy: s += format("$%02X,Y $%02X", by[0], by[1]); break;
        case Mode::brbit_dir: s += format("$%02X $%02X $%02X", by[0], by[1], by[2]); break;
        case Mode::brbit_idx: s += format("$%02X,X $%02X $%02X", by[0], by[1], by[2]); break;
        case Mode::brbit_idy: s += format("$%02X,Y $%02X $%02X", by[0], by[1], by[2]); break;
        case Mode::prebyte:
        case Mode::illegal: break;
    }
    return s;
}

}  // namespace korvu
