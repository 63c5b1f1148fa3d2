// One instruction (fetch), one step (dinst) and the instruction text.
#include <cstdio>

#include "cpu/handlers.h"
#include "cpu/machine.h"

namespace korvu {

void Machine::fetch(uint8_t opcode) {
    const Op& row = page_main[opcode];
    // A prebyte page writes its own text; an unknown $1A/$CD second byte keeps the old one.
    if (row.mode != Mode::prebyte) text = InsnText{InsnText::op, &row};
    row.handler(*this, row);
    if (row.cycles) cycle_compute(row.cycles);
}

void Machine::dinst_execute(uint8_t opcode) {
    branch_code = 0;
    qq = pc;
    service_interrupts();
    // An entered interrupt leaves pc on its vector, so the opcode read before is not used.
    if (pc > 0xFFBF)
        vector_fetch();
    else
        fetch(opcode);
}

void Machine::dinst_finish() {
    if (!INT) return;
    INT = false;
    host.do_int();
    cc |= ccr::I;
}

void Machine::step() {
    uint8_t opcode = read(pc);
    dinst_execute(opcode);
    dinst_finish();
}

namespace {

std::string format(const char* fmt, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

}  // namespace

std::string Machine::string() const {
    switch (text.kind) {
        case InsnText::none: return "";
        case InsnText::test: return "Error: not TEST mode";
        case InsnText::stop_disabled: return "STOP disabled -> NOP";
        case InsnText::stop: return "Processor <STOP>";
        case InsnText::unknown: return format("ERROR: Unknown instruction $%02X", text.opcode);
        case InsnText::bad_y: return "ERROR: Bad Y operator";
        case InsnText::vector: return format("Vector to $%04X", text.vector_target);
        case InsnText::op: break;
    }
    const Op& row = *text.row;
    const auto& by = text.bytes;
    unsigned word = unsigned(by[0]) << 8 | by[1];
    std::string s = row.mode == Mode::inh ? row.mnemonic : format("%-10s", row.mnemonic);
    switch (row.mode) {
        case Mode::inh: break;
        case Mode::imm8: s += format("#$%02X", by[0]); break;
        case Mode::imm16: s += format("#$%04X", word); break;
        case Mode::dir:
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
