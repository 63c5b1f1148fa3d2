// The instruction table as data. Aliases: lda, ldb, sta, stb, ora, orb, ldad and stad stand for
// ldaa, ldab, staa, stab, oraa, orab, ldd and std; cmpd, cmpx and cmpy for cpd, cpx and cpy.
#include "assembler/asm_table.h"

#include "cpu/machine.h"

namespace korvu::assembler {

// Each row holds a mnemonic, its operand class and the base opcode from which encoding() works out
// the other forms. A store's base is where an immediate form would sit, though it has none: STAA's
// $87 gives $97 direct, $A7 indexed and $B7 extended. Directives keep base 0, because their
// classes have no row in class_forms. The empty last row ends the search in find_mnemonic(), so
// new rows go before it and the array size grows with them.
constinit const std::array<Instructions, 160> asm_list = {{
    {"aba", inherent, 0x1B}, {"abx", inherent, 0x3A}, {"aby", inherent_18, 0x3A},
    {"adca", alu8, 0x89}, {"adcb", alu8, 0xC9}, {"adda", alu8, 0x8B},
    {"addb", alu8, 0xCB}, {"addd", word, 0xC3}, {"anda", alu8, 0x84},
    {"andb", alu8, 0xC4}, {"asld", inherent, 0x05}, {"asla", inherent, 0x48},
    {"aslb", inherent, 0x58}, {"asl", memory_rmw, 0x48}, {"asra", inherent, 0x47},
    {"asrb", inherent, 0x57}, {"asr", memory_rmw, 0x47}, {"bcc", branch, 0x24},
    {"bclr", bit_set, 0x1D}, {"bcs", branch, 0x25}, {"beq", branch, 0x27},
    {"bge", branch, 0x2C}, {"bgt", branch, 0x2E}, {"bhi", branch, 0x22},
    {"bhs", branch, 0x24}, {"bita", alu8, 0x85}, {"bitb", alu8, 0xC5},
    {"ble", branch, 0x2F}, {"blo", branch, 0x25}, {"bls", branch, 0x23},
    {"blt", branch, 0x2D}, {"bmi", branch, 0x2B}, {"bne", branch, 0x26},
    {"bpl", branch, 0x2A}, {"bra", branch, 0x20}, {"brclr", bit_branch, 0x1F},
    {"brn", branch, 0x21}, {"brset", bit_branch, 0x1E}, {"bset", bit_set, 0x1C},
    {"bsr", branch, 0x8D}, {"bvc", branch, 0x28}, {"bvs", branch, 0x29},
    {"cba", inherent, 0x11}, {"clc", inherent, 0x0C}, {"cli", inherent, 0x0E},
    {"clra", inherent, 0x4F}, {"clrb", inherent, 0x5F}, {"clr", memory_rmw, 0x4F},
    {"clv", inherent, 0x0A}, {"cmpa", alu8, 0x81}, {"cmpb", alu8, 0xC1},
    {"cmpd", word_1a, 0x83}, {"cmpx", word_cd, 0x8C}, {"cmpy", word_18, 0x8C},
    {"coma", inherent, 0x43}, {"comb", inherent, 0x53}, {"com", memory_rmw, 0x43},
    {"cpd", word_1a, 0x83}, {"cpx", word_cd, 0x8C}, {"cpy", word_18, 0x8C},
    {"daa", inherent, 0x19}, {"deca", inherent, 0x4A}, {"decb", inherent, 0x5A},
    {"dec", memory_rmw, 0x4A}, {"des", inherent, 0x34}, {"dex", inherent, 0x09},
    {"dey", inherent_18, 0x09}, {"eora", alu8, 0x88}, {"eorb", alu8, 0xC8},
    {"fcb", dir_fcb, 0x00}, {"fcc", dir_fcc, 0x00}, {"fdb", dir_fdb, 0x00},
    {"fdiv", inherent, 0x03}, {"idiv", inherent, 0x02}, {"inca", inherent, 0x4C},
    {"incb", inherent, 0x5C}, {"inc", memory_rmw, 0x4C}, {"ins", inherent, 0x31},
    {"inx", inherent, 0x08}, {"iny", inherent_18, 0x08}, {"jmp", memory_rmw, 0x4E},
    {"jsr", store, 0x8D}, {"ldaa", alu8, 0x86}, {"ldab", alu8, 0xC6},
    {"ldad", word, 0xCC}, {"lda", alu8, 0x86}, {"ldb", alu8, 0xC6},
    {"ldd", word, 0xCC}, {"lds", word, 0x8E}, {"ldx", word_cd, 0xCE},
    {"ldy", word_18, 0xCE}, {"lsla", inherent, 0x48}, {"lslb", inherent, 0x58},
    {"lsld", inherent, 0x05}, {"lsl", memory_rmw, 0x48}, {"lsra", inherent, 0x44},
    {"lsrb", inherent, 0x54}, {"lsrd", inherent, 0x04}, {"lsr", memory_rmw, 0x44},
    {"mul", inherent, 0x3D}, {"nega", inherent, 0x40}, {"negb", inherent, 0x50},
    {"neg", memory_rmw, 0x40}, {"nop", inherent, 0x01}, {"oraa", alu8, 0x8A},
    {"orab", alu8, 0xCA}, {"orb", alu8, 0xCA}, {"ora", alu8, 0x8A},
    {"org", dir_org, 0x00}, {"psha", inherent, 0x36}, {"pshb", inherent, 0x37},
    {"pshx", inherent, 0x3C}, {"pshy", inherent_18, 0x3C}, {"pula", inherent, 0x32},
    {"pulb", inherent, 0x33}, {"pulx", inherent, 0x38}, {"puly", inherent_18, 0x38},
    {"rola", inherent, 0x49}, {"rolb", inherent, 0x59}, {"rol", memory_rmw, 0x49},
    {"rora", inherent, 0x46}, {"rorb", inherent, 0x56}, {"ror", memory_rmw, 0x46},
    {"rti", inherent, 0x3B}, {"rts", inherent, 0x39}, {"sba", inherent, 0x10},
    {"sbca", alu8, 0x82}, {"sbcb", alu8, 0xC2}, {"sec", inherent, 0x0D},
    {"sei", inherent, 0x0F}, {"sev", inherent, 0x0B}, {"staa", store, 0x87},
    {"stab", store, 0xC7}, {"stad", store, 0xCD}, {"sta", store, 0x87},
    {"stb", store, 0xC7}, {"std", store, 0xCD}, {"stop", inherent, 0xCF},
    {"sts", store, 0x8F}, {"stx", store_x, 0xCF}, {"sty", store_y, 0xCF},
    {"suba", alu8, 0x80}, {"subb", alu8, 0xC0}, {"subd", word, 0x83},
    {"swi", inherent, 0x3F}, {"tab", inherent, 0x16}, {"tap", inherent, 0x06},
    {"tba", inherent, 0x17}, {"tpa", inherent, 0x07}, {"tsta", inherent, 0x4D},
    {"tstb", inherent, 0x5D}, {"tst", memory_rmw, 0x4D}, {"tsx", inherent, 0x30},
    {"tsy", inherent_18, 0x30}, {"txs", inherent, 0x35}, {"tys", inherent_18, 0x35},
    {"wai", inherent, 0x3E}, {"xgdx", inherent, 0x8F}, {"xgdy", inherent_18, 0x8F},
    {"", inherent, 0x00},
}};

// Searches row by row with an exact comparison, so the caller lower-cases first. The pointer
// returned is into asm_list itself and stays valid for the whole run.
const Instructions* find_mnemonic(std::string_view mnemonic) {
    for (const Instructions& e : asm_list) {
        // Stopping here keeps an empty mnemonic, as from a line that starts with a digit, from
        // matching the end marker's own empty name.
        if (*e.inst == '\0') break;
        if (mnemonic == e.inst) return &e;
    }
    return nullptr;
}

namespace {

// The prebyte of each form of a class, by mode; -1 where the class has no such form. The opcode
// steps from the base are the CPU's: +$10 direct, +$20 indexed, +$30 extended.
struct ClassForms {
    // The form columns are 16-bit signed so that -1 stays distinct from a real prebyte; 0 means
    // that the form exists and needs none.
    AsmClass type;
    int16_t inherent, immediate, direct, extended, indexed_x, indexed_y;
};

constexpr int16_t no = -1;
// The classes that produce an opcode, apart from branch, which encoding() handles by itself. The
// prebyte is kept per form because it can change within one class: LDY is $18 $CE immediate but
// $1A $EE X-indexed.
constexpr ClassForms class_forms[] = {
    // class         inh   imm   dir   ext   ,X    ,Y
    {inherent,       0x00, no,   no,   no,   no,   no},
    {inherent_18,    0x18, no,   no,   no,   no,   no},
    {alu8,           no,   0x00, 0x00, 0x00, 0x00, 0x18},
    {word,           no,   0x00, 0x00, 0x00, 0x00, 0x18},
    {word_1a,        no,   0x1A, 0x1A, 0x1A, 0x1A, 0xCD},
    {word_cd,        no,   0x00, 0x00, 0x00, 0x00, 0xCD},
    {word_18,        no,   0x18, 0x18, 0x18, 0x1A, 0x18},
    {store,          no,   no,   0x00, 0x00, 0x00, 0x18},
    {store_x,        no,   no,   0x00, 0x00, 0x00, 0xCD},
    {store_y,        no,   no,   0x18, 0x18, 0x1A, 0x18},
    {memory_rmw,     no,   no,   no,   0x00, 0x00, 0x18},
    {bit_set,        no,   no,   0x00, no,   0x00, 0x18},
    {bit_branch,     no,   no,   0x00, no,   0x00, 0x18},
};

// Prebyte 0 takes the default and so the main page. A new prebyte in class_forms needs a case here
// too, or its cycles would be read from the main page.
const std::array<Op, 256>& page_of(uint8_t prebyte) {
    switch (prebyte) {
    case 0x18: return page_18;
    case 0x1A: return page_1a;
    case 0xCD: return page_cd;
    default: return page_main;
    }
}

}  // namespace

// The class row supplies the prebyte and the mode supplies the step added to the base opcode.
// LDAA, base $86, in extended mode takes step $30: opcode $B6, two operand bytes, length 3. The
// result is empty for a form that does not exist, so a caller may dereference it untested only
// where the class is known to have that form.
std::optional<Encoding> encoding(const Instructions& e, AsmMode mode) {
    Encoding enc;
    const uint8_t base = uint8_t(e.a_opcode);
    // A branch has one form and its table opcode is final, so no step applies; the prebyte stays 0
    // and the operand is the one-byte offset.
    if (e.type == branch) {
        if (mode != AsmMode::relative) return std::nullopt;
        enc.opcode = base;
        enc.operand_bytes = 1;
    } else {
        const ClassForms* forms = nullptr;
        for (const ClassForms& f : class_forms)
            if (f.type == e.type) forms = &f;
        // The directives end here, as no row of class_forms carries their class.
        if (!forms) return std::nullopt;
        int16_t prebyte = no;
        int step = 0;
        const bool bits = is_bit_instruction(e.type);
        switch (mode) {
        case AsmMode::inherent: prebyte = forms->inherent; break;
        case AsmMode::immediate: prebyte = forms->immediate; break;
        // With the bit instructions' negative steps, BSET's $1C becomes $14 and BRSET's $1E
        // becomes $12.
        case AsmMode::direct:
            prebyte = forms->direct;
            // The bit instructions' base is their X-indexed opcode; the direct ones sit 8 (BSET,
            // BCLR) or 12 (BRSET, BRCLR) below it.
            step = bits ? (e.type == bit_branch ? -12 : -8) : 0x10;
            break;
        case AsmMode::extended: prebyte = forms->extended, step = 0x30; break;
        // The bit instructions' base already is the indexed opcode, so they take no step; the Y
        // form differs from the X form only in its prebyte.
        case AsmMode::indexed_x: prebyte = forms->indexed_x, step = bits ? 0 : 0x20; break;
        case AsmMode::indexed_y: prebyte = forms->indexed_y, step = bits ? 0 : 0x20; break;
        // The prebyte is left at -1, so a relative form of anything but a branch is refused just
        // below.
        case AsmMode::relative: break;
        }
        if (prebyte == no) return std::nullopt;
        enc.prebyte = uint8_t(prebyte);
        enc.opcode = uint8_t(base + step);
        // Matters for immediates only: outside alu8, the classes with an immediate form load or
        // compare 16 bits. Direct addresses and index offsets are one byte whatever the class.
        const bool wide = e.type != alu8;
        enc.operand_bytes = mode == AsmMode::inherent                              ? 0
                            : mode == AsmMode::extended                            ? 2
                            : mode == AsmMode::immediate && wide                   ? 2
                                                                                   : 1;
    }
    // Needs the final prebyte and opcode, since the same opcode can mean another instruction on
    // another page.
    enc.cycles = page_of(enc.prebyte)[enc.opcode].cycles;
    // The last two terms count the mask, and the mask with the branch offset. BRCLR direct is 0 +
    // 1 + 1 + 2 = 4 bytes, and Y-indexed 5 with its prebyte.
    enc.length = (enc.prebyte ? 1 : 0) + 1 + enc.operand_bytes + (e.type == bit_set ? 1 : 0) +
                 (e.type == bit_branch ? 2 : 0);
    return enc;
}

}  // namespace korvu::assembler
