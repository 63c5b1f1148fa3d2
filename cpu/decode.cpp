// The decoder: reads one instruction from memory into a Decoded, and keeps the decoded
// instructions of plain memory by address so that a loop decodes each of its instructions once.
//
// An entry of the cache holds only bytes of pages without access rules (no register block, no
// EEPROM), below the vectors, and only instructions that account cycles and whose text is the
// decoded one. Every write to a byte that a decoded instruction holds drops the entries that may hold
// it (the write fast path and store(), through which every other write goes); a change of the
// page rules or of the memory itself drops them all.
#include "cpu/machine.h"
#include "cpu/run_inline.h"

namespace korvu {

namespace {

// Operand bytes after the opcode byte of a row.
unsigned operand_bytes(Mode mode) {
    switch (mode) {
        case Mode::imm8:
        case Mode::dir:
        case Mode::idx:
        case Mode::idy:
        case Mode::rel: return 1;
        case Mode::imm16:
        case Mode::ext:
        case Mode::bit_dir:
        case Mode::bit_idx:
        case Mode::bit_idy: return 2;
        case Mode::brbit_dir:
        case Mode::brbit_idx:
        case Mode::brbit_idy: return 3;
        case Mode::inh:
        case Mode::prebyte:
        case Mode::illegal: return 0;
    }
    return 0;
}

uint16_t branch_target(uint16_t next, uint8_t offset) { return uint16_t(next + int8_t(offset)); }

// The longest instruction: prebyte, opcode and three operand bytes.
constexpr unsigned kLongest = 5;

}  // namespace

InsnText Machine::disassemble(uint16_t at, uint16_t& next) {
    InsnText text;
    const uint8_t opcode = peek(at);
    text.opcode = opcode;
    const Op* row = &page_main[opcode];
    uint16_t p = at;
    if (row->mode == Mode::prebyte) {
        p = uint16_t(at + 1);
        const auto& page = opcode == 0x18 ? page_18 : opcode == 0x1A ? page_1a : page_cd;
        row = &page[peek(p)];
        if (row->mode == Mode::illegal) {
            text.kind = InsnText::bad_y;
            next = uint16_t(at + 2);
            return text;
        }
    }
    if (row->mode == Mode::illegal) {
        text.kind = InsnText::unknown;
        next = uint16_t(at + 1);
        return text;
    }
    text.kind = InsnText::op;
    text.row = row;
    const unsigned n = operand_bytes(row->mode);
    text.n = uint8_t(n);
    for (unsigned i = 0; i < n; ++i) text.bytes[i] = peek(uint16_t(p + 1 + i));
    next = uint16_t(p + 1 + n);
    return text;
}

Decoded Machine::decode(uint16_t at, uint8_t opcode, InsnText& text) {
    Decoded d;
    text = InsnText{};
    text.opcode = opcode;
    const Op* row = &page_main[opcode];
    uint16_t p = at;  // the byte that selected `row`
    if (row->mode == Mode::prebyte) {
        p = uint16_t(at + 1);
        const auto& page = opcode == 0x18 ? page_18 : opcode == 0x1A ? page_1a : page_cd;
        row = &page[read(p)];
        if (row->mode == Mode::illegal) {
            // $18: both bytes are consumed and reported. $1A and $CD: the second byte runs as
            // an opcode of its own and the previous text stands.
            d.exec = cpu::skip;
            text.kind = opcode == 0x18 ? InsnText::bad_y : InsnText::kept;
            d.next = opcode == 0x18 ? uint16_t(at + 2) : p;
            d.next_slot = slot(d.next);
            return d;
        }
    }
    d.exec = row->handler;
    d.cycles = row->cycles;
    text.kind = InsnText::op;
    text.row = row;
    const unsigned n = operand_bytes(row->mode);
    text.n = uint8_t(n);
    for (unsigned i = 0; i < n; ++i) text.bytes[i] = read(uint16_t(p + 1 + i));
    d.next = uint16_t(p + 1 + n);
    d.next_slot = slot(d.next);
    const auto& by = text.bytes;
    switch (row->mode) {
        case Mode::imm16:
        case Mode::ext: d.operand = uint16_t(by[0] << 8 | by[1]); break;
        case Mode::rel: d.target = branch_target(d.next, by[0]); break;
        case Mode::brbit_dir:
        case Mode::brbit_idx:
        case Mode::brbit_idy: d.target = branch_target(d.next, by[2]); [[fallthrough]];
        case Mode::bit_dir:
        case Mode::bit_idx:
        case Mode::bit_idy: d.operand = uint16_t(by[1] << 8 | by[0]); break;
        default: d.operand = by[0]; break;
    }
    d.target_slot = slot(d.target);
    return d;
}

void Machine::fetch_uncached(uint8_t opcode) {
    const uint16_t at = pc;
    InsnText t;
    Decoded d = decode(at, opcode, t);
    const uint16_t last = uint16_t(d.next - 1);
    const bool plain = fast_page_[at >> 8] && fast_page_[last >> 8] && at <= 0xFFBF && last >= at;
    // STOP writes its text as it runs; a run sets the text of a cached instruction only once it
    // stops.
    if (!plain || d.cycles == 0 || t.kind == InsnText::kept || d.exec == cpu::stop) {
        execute(d, t);
        return;
    }
    for (uint16_t loc = at; loc != d.next; ++loc) code_[loc] = 1;
    d.inline_op = cpu::inline_op_of(d.exec);
    decoded_[at] = d;
    texts_[at] = t;
    any_decoded_ = true;
    execute(decoded_[at], texts_[at]);
}

// Entries from loc - 4 to loc are every one that may hold loc; once they are gone no decoded
// instruction holds it.
void Machine::drop_decoded(uint16_t loc) {
    for (unsigned k = 0; k < kLongest; ++k) {
        Decoded& d = decoded_[uint16_t(loc - k)];
        d.exec = nullptr;
        d.inline_op = 0;
    }
    code_[loc] = 0;
}

void Machine::drop_all_decoded() {
    if (!any_decoded_) return;
    any_decoded_ = false;
    for (unsigned loc = 0; loc < 0x10000; ++loc) {
        decoded_[loc].exec = nullptr;
        decoded_[loc].inline_op = 0;
    }
    std::fill_n(code_.get(), 0x10000, uint8_t(0));
}

}  // namespace korvu
