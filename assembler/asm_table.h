// The interpretive assembler's instruction table: every mnemonic it knows (with the usual
// aliases), its operand class and its base opcode. The classes say which addressing forms a
// mnemonic has and how the others are reached from the base opcode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvu::assembler {

// Operand classes, numbered as the assembler has always numbered them.
enum AsmClass : uint16_t {
    inherent = 0,      // no operand
    branch = 3,        // relative branch to a target address
    store = 6,         // memory operand, no immediate form
    inherent_18 = 13,  // no operand, prefix $18
    memory_rmw = 15,   // read-modify-write: indexed or extended only
    word = 16,         // 16-bit immediate
    bit_branch = 17,   // BRSET, BRCLR: base is the X-indexed opcode
    bit_set = 18,      // BSET, BCLR: base is the X-indexed opcode
    word_1a = 19,      // 16-bit, prefix $1A (CPD)
    word_cd = 20,      // 16-bit, Y-indexed with prefix $CD (CPX, LDX)
    store_x = 21,      // STX: Y-indexed with prefix $CD
    word_18 = 22,      // 16-bit, prefix $18 (CPY, LDY)
    store_y = 23,      // STY: prefix $18
    alu8 = 36,         // 8-bit accumulator instruction
    dir_org = 37,      // ORG
    dir_fcc = 38,      // FCC
    dir_fcb = 39,      // FCB
    dir_fdb = 40,      // FDB
};

struct Instructions {
    const char* inst;  // lower case; empty in the end marker
    AsmClass type;
    uint16_t a_opcode;  // immediate or inherent opcode; X-indexed for the bit instructions
};

// 159 mnemonics and the end marker, in the order the assembler has always kept them.
extern const std::array<Instructions, 160> asm_list;

// The entry of a lower-case mnemonic, nullptr when there is none.
const Instructions* find_mnemonic(std::string_view mnemonic);

// The addressing forms an operand can take. The bit instructions' forms are their address's:
// direct, indexed X or indexed Y.
enum class AsmMode : uint8_t { inherent, immediate, direct, extended, indexed_x, indexed_y, relative };

// One form of one instruction: its page prebyte (0 for none), opcode, the bytes of its first
// operand (an immediate's width, an address's or an offset's), and the E-cycles the CPU's
// opcode pages give it. Both assemblers take their bytes from here.
struct Encoding {
    uint8_t prebyte = 0;
    uint8_t opcode = 0;
    uint8_t operand_bytes = 0;
    uint8_t cycles = 0;
    // Bytes of the whole instruction: prebyte, opcode, operand, and for the bit instructions the
    // mask (and the branch offset).
    int length = 0;
};

// The encoding of `e` in `mode`, or nothing when the instruction has no such form (and for
// the directives' entries).
std::optional<Encoding> encoding(const Instructions& e, AsmMode mode);

// True for BSET, BCLR (mask) and BRSET, BRCLR (mask and offset).
inline bool is_bit_instruction(AsmClass c) { return c == bit_set || c == bit_branch; }

}  // namespace korvu::assembler
