// The four opcode pages as data: mnemonic text, addressing mode, E-cycles and handler.
// Every cycle count is the reference manual's.
#include <initializer_list>

#include "cpu/handlers.h"

namespace korvu {
namespace {

using namespace cpu;
using M = Mode;

// Builds four 256-entry tables at compile time, each indexed by an opcode byte, from short lists
// of rows that pair a byte with its table entry. Macros expand one instruction into rows for its
// addressing forms, with the handler template instantiated for the matching mode, so a row's mode
// field and its handler's mode argument must agree. make_page spreads the rows over a page and
// leaves a filler entry wherever no row lands. Three slots of page_main hold prebyte entries
// without mnemonic or handler; the bytes 0x18, 0x1A and 0xCD stand for the other three pages,
// where the following byte is the index.
struct Row {
    uint8_t code;
    Op op;
};

// Filler for codes with no instruction. Its mnemonic is null, so code that prints names has to
// test for that first, but its handler is real: executing an empty slot reaches unknown instead of
// calling a null pointer. Prebyte slots differ in this, since their handler is null too, and the
// mode is what tells the two apart.
constexpr Op gap{nullptr, Mode::illegal, 0, unknown};

// Fills each slot with gap before placing the rows, because a value-initialised Op would leave a
// null handler in the codes that no row names. Rows may come in any order. If two rows share a
// code the later one silently replaces the earlier, with no compile error, so check for collisions
// when adding a row or a macro whose forms spread over several codes. The index is a uint8_t and
// cannot run past the 256 entries.
constexpr std::array<Op, 256> make_page(std::initializer_list<Row> rows) {
    std::array<Op, 256> page{};
    for (auto& slot : page) slot = gap;
    for (const Row& r : rows) page[r.code] = r.op;
    return page;
}

// The four addressing forms of an 8-bit accumulator instruction at column `col`.
#define ALU4(base, name, OP, REG)                                          \
    Row{uint8_t(base + 0x00), {name, M::imm8, 2, alu<OP, REG, M::imm8>}}, \
        Row{uint8_t(base + 0x10), {name, M::dir, 3, alu<OP, REG, M::dir>}}, \
        Row{uint8_t(base + 0x20), {name, M::idx, 4, alu<OP, REG, M::idx>}}, \
        Row{uint8_t(base + 0x30), {name, M::ext, 4, alu<OP, REG, M::ext>}}

// Loads sit in the same columns and take the same cycles as ALU4, but lda has no operation
// parameter, hence a separate macro. The forms are 0x10 apart: LD4(0xC6, "LDAB", R::B) fills 0xC6,
// 0xD6, 0xE6 and 0xF6. A base above 0xCF would wrap in the cast, 0xD0 + 0x30 becoming 0x00, and
// land on an unrelated slot without a warning.
#define LD4(base, name, REG)                                         \
    Row{uint8_t(base + 0x00), {name, M::imm8, 2, lda<REG, M::imm8>}}, \
        Row{uint8_t(base + 0x10), {name, M::dir, 3, lda<REG, M::dir>}}, \
        Row{uint8_t(base + 0x20), {name, M::idx, 4, lda<REG, M::idx>}}, \
        Row{uint8_t(base + 0x30), {name, M::ext, 4, lda<REG, M::ext>}}

// Here the four rows are not four ways to address one operand: the first two work on accumulators
// A and B and the last two on memory, and there is no direct form. The suffix is added by joining
// adjacent string literals, so name must itself be a literal. RMW4(0x40, "NEG", Rmw::neg) gives
// NEGA at 0x40, NEGB at 0x50, and NEG at 0x60 indexed and 0x70 extended.
#define RMW4(base, name, OP)                                                          \
    Row{uint8_t(base + 0x00), {name "A", M::inh, 2, rmw_acc<OP, R::A>}},              \
        Row{uint8_t(base + 0x10), {name "B", M::inh, 2, rmw_acc<OP, R::B>}},          \
        Row{uint8_t(base + 0x20), {name, M::idx, 6, rmw_mem<OP, M::idx>}},            \
        Row{uint8_t(base + 0x30), {name, M::ext, 6, rmw_mem<OP, M::ext>}}

// 16-bit instruction in four forms with its own cycle counts.
#define W4(base, name, H, REG, c0, c1, c2, c3)                        \
    Row{uint8_t(base + 0x00), {name, M::imm16, c0, H<REG, M::imm16>}}, \
        Row{uint8_t(base + 0x10), {name, M::dir, c1, H<REG, M::dir>}}, \
        Row{uint8_t(base + 0x20), {name, M::idx, c2, H<REG, M::idx>}}, \
        Row{uint8_t(base + 0x30), {name, M::ext, c3, H<REG, M::ext>}}

// W4 passes its handler only a register and a mode, while alu16 also needs the operation, so
// 16-bit arithmetic and compares have their own macro. The counts run in the order immediate,
// direct, indexed, extended: SUBD with 4, 5, 6, 6 takes 4 cycles at 0x83, 5 at 0x93 and 6 at both
// 0xA3 and 0xB3.
#define A16(base, name, OP, REG, c0, c1, c2, c3)                                \
    Row{uint8_t(base + 0x00), {name, M::imm16, c0, alu16<OP, REG, M::imm16>}}, \
        Row{uint8_t(base + 0x10), {name, M::dir, c1, alu16<OP, REG, M::dir>}}, \
        Row{uint8_t(base + 0x20), {name, M::idx, c2, alu16<OP, REG, M::idx>}}, \
        Row{uint8_t(base + 0x30), {name, M::ext, c3, alu16<OP, REG, M::ext>}}

// Stores: direct, indexed and extended.
#define ST3(base, name, H, REG, c1, c2, c3)                         \
    Row{uint8_t(base + 0x10), {name, M::dir, c1, H<REG, M::dir>}}, \
        Row{uint8_t(base + 0x20), {name, M::idx, c2, H<REG, M::idx>}}, \
        Row{uint8_t(base + 0x30), {name, M::ext, c3, H<REG, M::ext>}}

// The Y-indexed form of an 8-bit accumulator instruction on the $18 page.
#define ALUY(code, name, OP, REG) Row{code, {name, M::idy, 5, alu<OP, REG, M::idy>}}
// Takes the final code, not a column base, since there is just one form to make. The 7 cycles
// cover the whole instruction with its prebyte, whose own slot in page_main counts 0; that is one
// more than the 6 of the X-indexed form in RMW4.
#define RMWY(code, name, OP) Row{code, {name, M::idy, 7, rmw_mem<OP, M::idy>}}

}  // namespace

// ST3 leaves the immediate position of its column empty, since a store has no immediate form, and
// other instructions use some of those codes: XGDX at 0x8F, the prebyte at 0xCD and STOP at 0xCF,
// while 0x87 and 0xC7 stay gaps. In the JSR column that position holds BSR at 0x8D. Zero cycles
// does not mark a slot as empty, because TEST has 0 as well; go by the mode. constinit makes the
// build fail if the table could not be computed at compile time, so it is ready before any dynamic
// initialiser runs.
constinit const std::array<Op, 256> page_main = make_page({
    {0x00, {"TEST", M::inh, 0, test}},
    {0x01, {"NOP", M::inh, 2, nop}},
    {0x02, {"IDIV", M::inh, 41, idiv}},
    {0x03, {"FDIV", M::inh, 41, fdiv}},
    {0x04, {"LSRD", M::inh, 3, lsrd}},
    {0x05, {"ASLD", M::inh, 3, asld}},
    {0x06, {"TAP", M::inh, 2, tap}},
    {0x07, {"TPA", M::inh, 2, tpa}},
    {0x08, {"INX", M::inh, 3, inc16<R::X, 1>}},
    {0x09, {"DEX", M::inh, 3, inc16<R::X, -1>}},
    {0x0A, {"CLV", M::inh, 2, flag_op<ccr::V, false>}},
    {0x0B, {"SEV", M::inh, 2, flag_op<ccr::V, true>}},
    {0x0C, {"CLC", M::inh, 2, flag_op<ccr::C, false>}},
    {0x0D, {"SEC", M::inh, 2, flag_op<ccr::C, true>}},
    {0x0E, {"CLI", M::inh, 2, cli}},
    {0x0F, {"SEI", M::inh, 2, flag_op<ccr::I, true>}},

    {0x10, {"SBA", M::inh, 2, sba}},
    {0x11, {"CBA", M::inh, 2, cba}},
    {0x12, {"BRSET", M::brbit_dir, 6, brset_brclr<true, M::brbit_dir>}},
    {0x13, {"BRCLR", M::brbit_dir, 6, brset_brclr<false, M::brbit_dir>}},
    {0x14, {"BSET", M::bit_dir, 6, bset_bclr<true, M::bit_dir>}},
    {0x15, {"BCLR", M::bit_dir, 6, bset_bclr<false, M::bit_dir>}},
    {0x16, {"TAB", M::inh, 2, tab}},
    {0x17, {"TBA", M::inh, 2, tba}},
    {0x18, {nullptr, M::prebyte, 0, nullptr}},
    {0x19, {"DAA", M::inh, 2, daa}},
    {0x1A, {nullptr, M::prebyte, 0, nullptr}},
    {0x1B, {"ABA", M::inh, 2, aba}},
    {0x1C, {"BSET", M::bit_idx, 7, bset_bclr<true, M::bit_idx>}},
    {0x1D, {"BCLR", M::bit_idx, 7, bset_bclr<false, M::bit_idx>}},
    {0x1E, {"BRSET", M::brbit_idx, 7, brset_brclr<true, M::brbit_idx>}},
    {0x1F, {"BRCLR", M::brbit_idx, 7, brset_brclr<false, M::brbit_idx>}},

    {0x20, {"BRA", M::rel, 3, branch<Cond::ra>}},
    {0x21, {"BRN", M::rel, 3, branch<Cond::rn>}},
    {0x22, {"BHI", M::rel, 3, branch<Cond::hi>}},
    {0x23, {"BLS", M::rel, 3, branch<Cond::ls>}},
    {0x24, {"BCC", M::rel, 3, branch<Cond::cc>}},
    {0x25, {"BCS", M::rel, 3, branch<Cond::cs>}},
    {0x26, {"BNE", M::rel, 3, branch<Cond::ne>}},
    {0x27, {"BEQ", M::rel, 3, branch<Cond::eq>}},
    {0x28, {"BVC", M::rel, 3, branch<Cond::vc>}},
    {0x29, {"BVS", M::rel, 3, branch<Cond::vs>}},
    {0x2A, {"BPL", M::rel, 3, branch<Cond::pl>}},
    {0x2B, {"BMI", M::rel, 3, branch<Cond::mi>}},
    {0x2C, {"BGE", M::rel, 3, branch<Cond::ge>}},
    {0x2D, {"BLT", M::rel, 3, branch<Cond::lt>}},
    {0x2E, {"BGT", M::rel, 3, branch<Cond::gt>}},
    {0x2F, {"BLE", M::rel, 3, branch<Cond::le>}},

    {0x30, {"TSX", M::inh, 3, tsr<R::X>}},
    {0x31, {"INS", M::inh, 3, ins_des<1>}},
    {0x32, {"PULA", M::inh, 4, pul8<R::A>}},
    {0x33, {"PULB", M::inh, 4, pul8<R::B>}},
    {0x34, {"DES", M::inh, 3, ins_des<-1>}},
    {0x35, {"TXS", M::inh, 3, trs<R::X>}},
    {0x36, {"PSHA", M::inh, 3, psh8<R::A>}},
    {0x37, {"PSHB", M::inh, 3, psh8<R::B>}},
    {0x38, {"PULX", M::inh, 5, pul16<R::X>}},
    {0x39, {"RTS", M::inh, 5, rts}},
    {0x3A, {"ABX", M::inh, 3, abr<R::X>}},
    {0x3B, {"RTI", M::inh, 12, rti}},
    {0x3C, {"PSHX", M::inh, 4, psh16<R::X>}},
    {0x3D, {"MUL", M::inh, 10, mul}},
    {0x3E, {"WAI", M::inh, 14, wai}},
    {0x3F, {"SWI", M::inh, 14, swi}},

    RMW4(0x40, "NEG", Rmw::neg),
    RMW4(0x43, "COM", Rmw::com),
    RMW4(0x44, "LSR", Rmw::lsr),
    RMW4(0x46, "ROR", Rmw::ror),
    RMW4(0x47, "ASR", Rmw::asr),
    RMW4(0x48, "ASL", Rmw::asl),
    RMW4(0x49, "ROL", Rmw::rol),
    RMW4(0x4A, "DEC", Rmw::dec),
    RMW4(0x4C, "INC", Rmw::inc),
    RMW4(0x4D, "TST", Rmw::tst),
    RMW4(0x4F, "CLR", Rmw::clr),
    {0x6E, {"JMP", M::idx, 3, jmp<M::idx>}},
    {0x7E, {"JMP", M::ext, 3, jmp<M::ext>}},

    ALU4(0x80, "SUBA", Alu::sub, R::A),
    ALU4(0x81, "CMPA", Alu::cmp, R::A),
    ALU4(0x82, "SBCA", Alu::sbc, R::A),
    A16(0x83, "SUBD", Alu16::sub, R::D, 4, 5, 6, 6),
    ALU4(0x84, "ANDA", Alu::and_, R::A),
    ALU4(0x85, "BITA", Alu::bit, R::A),
    LD4(0x86, "LDAA", R::A),
    ST3(0x87, "STAA", sta, R::A, 3, 4, 4),
    ALU4(0x88, "EORA", Alu::eor, R::A),
    ALU4(0x89, "ADCA", Alu::adc, R::A),
    ALU4(0x8A, "ORAA", Alu::ora, R::A),
    ALU4(0x8B, "ADDA", Alu::add, R::A),
    A16(0x8C, "CPX", Alu16::cmp, R::X, 4, 5, 6, 6),
    {0x8D, {"BSR", M::rel, 6, bsr}},
    {0x9D, {"JSR", M::dir, 5, jsr<M::dir>}},
    {0xAD, {"JSR", M::idx, 6, jsr<M::idx>}},
    {0xBD, {"JSR", M::ext, 6, jsr<M::ext>}},
    W4(0x8E, "LDS", ld16, R::S, 3, 4, 5, 5),
    {0x8F, {"XGDX", M::inh, 3, xgd<R::X>}},
    ST3(0x8F, "STS", st16, R::S, 4, 5, 5),

    ALU4(0xC0, "SUBB", Alu::sub, R::B),
    ALU4(0xC1, "CMPB", Alu::cmp, R::B),
    ALU4(0xC2, "SBCB", Alu::sbc, R::B),
    A16(0xC3, "ADDD", Alu16::add, R::D, 4, 5, 6, 6),
    ALU4(0xC4, "ANDB", Alu::and_, R::B),
    ALU4(0xC5, "BITB", Alu::bit, R::B),
    LD4(0xC6, "LDAB", R::B),
    ST3(0xC7, "STAB", sta, R::B, 3, 4, 4),
    ALU4(0xC8, "EORB", Alu::eor, R::B),
    ALU4(0xC9, "ADCB", Alu::adc, R::B),
    ALU4(0xCA, "ORAB", Alu::ora, R::B),
    ALU4(0xCB, "ADDB", Alu::add, R::B),
    W4(0xCC, "LDD", ld16, R::D, 3, 4, 5, 5),
    ST3(0xCD, "STD", st16, R::D, 4, 5, 5),
    {0xCD, {nullptr, M::prebyte, 0, nullptr}},
    W4(0xCE, "LDX", ld16, R::X, 3, 4, 5, 5),
    ST3(0xCF, "STX", st16, R::X, 4, 5, 5),
    {0xCF, {"STOP", M::inh, 2, stop}},

});

// Each row mirrors the page_main row at the same code with Y in place of X, as the index, the
// register or both, and costs one cycle more: INX at 0x08 takes 3 and INY 4, SUBA at 0xA0 takes 4
// indexed by X and 5 by Y. Codes without a Y counterpart are gaps and do not fall back to
// page_main, so 0x01 here is not NOP.
constinit const std::array<Op, 256> page_18 = make_page({
    {0x08, {"INY", M::inh, 4, inc16<R::Y, 1>}},
    {0x09, {"DEY", M::inh, 4, inc16<R::Y, -1>}},
    {0x1C, {"BSET", M::bit_idy, 8, bset_bclr<true, M::bit_idy>}},
    {0x1D, {"BCLR", M::bit_idy, 8, bset_bclr<false, M::bit_idy>}},
    {0x1E, {"BRSET", M::brbit_idy, 8, brset_brclr<true, M::brbit_idy>}},
    {0x1F, {"BRCLR", M::brbit_idy, 8, brset_brclr<false, M::brbit_idy>}},
    {0x30, {"TSY", M::inh, 4, tsr<R::Y>}},
    {0x35, {"TYS", M::inh, 4, trs<R::Y>}},
    {0x38, {"PULY", M::inh, 6, pul16<R::Y>}},
    {0x3A, {"ABY", M::inh, 4, abr<R::Y>}},
    {0x3C, {"PSHY", M::inh, 5, psh16<R::Y>}},
    RMWY(0x60, "NEG", Rmw::neg),
    RMWY(0x63, "COM", Rmw::com),
    RMWY(0x64, "LSR", Rmw::lsr),
    RMWY(0x66, "ROR", Rmw::ror),
    RMWY(0x67, "ASR", Rmw::asr),
    RMWY(0x68, "ASL", Rmw::asl),
    RMWY(0x69, "ROL", Rmw::rol),
    RMWY(0x6A, "DEC", Rmw::dec),
    RMWY(0x6C, "INC", Rmw::inc),
    RMWY(0x6D, "TST", Rmw::tst),
    {0x6E, {"JMP", M::idy, 4, jmp<M::idy>}},
    RMWY(0x6F, "CLR", Rmw::clr),
    {0x8C, {"CPY", M::imm16, 5, alu16<Alu16::cmp, R::Y, M::imm16>}},
    {0x8F, {"XGDY", M::inh, 4, xgd<R::Y>}},
    {0x9C, {"CPY", M::dir, 6, alu16<Alu16::cmp, R::Y, M::dir>}},
    ALUY(0xA0, "SUBA", Alu::sub, R::A),
    ALUY(0xA1, "CMPA", Alu::cmp, R::A),
    ALUY(0xA2, "SBCA", Alu::sbc, R::A),
    {0xA3, {"SUBD", M::idy, 7, alu16<Alu16::sub, R::D, M::idy>}},
    ALUY(0xA4, "ANDA", Alu::and_, R::A),
    ALUY(0xA5, "BITA", Alu::bit, R::A),
    {0xA6, {"LDAA", M::idy, 5, lda<R::A, M::idy>}},
    {0xA7, {"STAA", M::idy, 5, sta<R::A, M::idy>}},
    ALUY(0xA8, "EORA", Alu::eor, R::A),
    ALUY(0xA9, "ADCA", Alu::adc, R::A),
    ALUY(0xAA, "ORAA", Alu::ora, R::A),
    ALUY(0xAB, "ADDA", Alu::add, R::A),
    {0xAC, {"CPY", M::idy, 7, alu16<Alu16::cmp, R::Y, M::idy>}},
    {0xAD, {"JSR", M::idy, 7, jsr<M::idy>}},
    {0xAE, {"LDS", M::idy, 6, ld16<R::S, M::idy>}},
    {0xAF, {"STS", M::idy, 6, st16<R::S, M::idy>}},
    {0xBC, {"CPY", M::ext, 7, alu16<Alu16::cmp, R::Y, M::ext>}},
    {0xCE, {"LDY", M::imm16, 4, ld16<R::Y, M::imm16>}},
    {0xDE, {"LDY", M::dir, 5, ld16<R::Y, M::dir>}},
    {0xDF, {"STY", M::dir, 5, st16<R::Y, M::dir>}},
    ALUY(0xE0, "SUBB", Alu::sub, R::B),
    ALUY(0xE1, "CMPB", Alu::cmp, R::B),
    ALUY(0xE2, "SBCB", Alu::sbc, R::B),
    {0xE3, {"ADDD", M::idy, 7, alu16<Alu16::add, R::D, M::idy>}},
    ALUY(0xE4, "ANDB", Alu::and_, R::B),
    ALUY(0xE5, "BITB", Alu::bit, R::B),
    {0xE6, {"LDAB", M::idy, 5, lda<R::B, M::idy>}},
    {0xE7, {"STAB", M::idy, 5, sta<R::B, M::idy>}},
    ALUY(0xE8, "EORB", Alu::eor, R::B),
    ALUY(0xE9, "ADCB", Alu::adc, R::B),
    ALUY(0xEA, "ORAB", Alu::ora, R::B),
    ALUY(0xEB, "ADDB", Alu::add, R::B),
    {0xEC, {"LDD", M::idy, 6, ld16<R::D, M::idy>}},
    {0xED, {"STD", M::idy, 6, st16<R::D, M::idy>}},
    {0xEE, {"LDY", M::idy, 6, ld16<R::Y, M::idy>}},
    {0xEF, {"STY", M::idy, 6, st16<R::Y, M::idy>}},
    {0xFE, {"LDY", M::ext, 6, ld16<R::Y, M::ext>}},
    {0xFF, {"STY", M::ext, 6, st16<R::Y, M::ext>}},
});

// Holds CPD, at the codes where page_main has SUBD, and the forms that use register Y with an
// X-indexed operand. The latter cannot go in page_18, where 0xAC, 0xEE and 0xEF already mean the
// Y-indexed forms. The Y-indexed CPD is in page_cd.
constinit const std::array<Op, 256> page_1a = make_page({
    {0x83, {"CPD", M::imm16, 5, alu16<Alu16::cmp, R::D, M::imm16>}},
    {0x93, {"CPD", M::dir, 6, alu16<Alu16::cmp, R::D, M::dir>}},
    {0xA3, {"CPD", M::idx, 7, alu16<Alu16::cmp, R::D, M::idx>}},
    {0xB3, {"CPD", M::ext, 7, alu16<Alu16::cmp, R::D, M::ext>}},
    {0xAC, {"CPY", M::idx, 7, alu16<Alu16::cmp, R::Y, M::idx>}},
    {0xEE, {"LDY", M::idx, 6, ld16<R::Y, M::idx>}},
    {0xEF, {"STY", M::idx, 6, st16<R::Y, M::idx>}},
});

// The reverse mix: register X with a Y-indexed operand, plus the Y-indexed CPD. One code can thus
// mean four things: 0xEE is LDX indexed by X in page_main, LDY by Y in page_18, LDY by X in
// page_1a and LDX by Y here, taking 5 cycles in the first and 6 in the others. The other 252 codes
// are gaps.
constinit const std::array<Op, 256> page_cd = make_page({
    {0xA3, {"CPD", M::idy, 7, alu16<Alu16::cmp, R::D, M::idy>}},
    {0xAC, {"CPX", M::idy, 7, alu16<Alu16::cmp, R::X, M::idy>}},
    {0xEE, {"LDX", M::idy, 6, ld16<R::X, M::idy>}},
    {0xEF, {"STX", M::idy, 6, st16<R::X, M::idy>}},
});

}  // namespace korvu
