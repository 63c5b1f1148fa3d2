/*
 * Assembles one typed line into simulated memory at the current origin. LineAssembler::assemble()
 * splits off the mnemonic, looks it up in the instruction table and hands the rest to one of three
 * encoders: for FCC text, for the bit instructions, or for all other operands. An encoder gathers
 * bytes in an Encoded and returns null, or returns the message that stopped it. Memory and the
 * origin change only after an encoder has succeeded, so a refused line leaves both alone.
 */
#include "assembler/line_assembler.h"

#include <cctype>

#include "assembler/asm_table.h"
#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu::assembler {
namespace {

constexpr const char* kNotFound = "Instruction not found";
constexpr const char* kValueRequired = "Value req'd or bad number base";
constexpr const char* kNoOrg = "Program ORG not specified";
constexpr const char* kNoImmediate = "No # option for this opcode";
constexpr const char* kTooLarge = "Number too large...";
constexpr const char* kIndexSyntax = "Index mode syntax error";
constexpr const char* kOrgTooBig = "ORG: address too big!";
constexpr const char* kFcbBytes = "FCB: Only bytes allowed";
constexpr const char* kFcbCount = "FCB: only 100 bytes/line";
constexpr const char* kBranchTooFar = "Branch too far";
constexpr const char* kInvalidNumber = "Invalid number";
constexpr const char* kBadNumber = "Warning - possible bad number";
// The literal is split because a hex escape takes every hex digit after it: unsplit, the F would
// join \x1d.
constexpr const char* kBadHex = "ERROR: Bad hexadecimal value entered, only use 0\x1d" "F";
constexpr const char* kExtra = "Extra character(s) ignored";
constexpr const char* kBitParameters = "Invalid BRxxx parameters, nothing written to memory!";
constexpr const char* kOperandTooBig = "Operand too big";
constexpr const char* kFccNoDelimiter = "FCC: text needs a delimiter";
constexpr const char* kFccNoClosing = "FCC: no closing delimiter";

// Counts values, each of which becomes one byte.
constexpr int kFcbMaxValues = 100;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool decimal(char c) { return c >= '0' && c <= '9'; }
// Accepts lower case only; the operand text is lower-cased before numbers are read from it.
bool hex(char c) { return decimal(c) || (c >= 'a' && c <= 'f'); }
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// A number as typed, with its own base: "$" hexadecimal, "%" binary, otherwise decimal. A
// hexadecimal number's width is its digit count ("$0050" is a 16-bit address); a decimal or
// binary number's width is its value. An address typed with one or two digits, hexadecimal
// or decimal, is direct; with three or more it is extended ("0050" is $0032 extended).
struct Number {
    // When this is set, the value and the width tests below mean nothing, so callers check it
    // first.
    const char* error = nullptr;
    uint32_t value = 0;  // saturates at $10000
    bool is_hex = false;
    bool is_decimal = false;
    std::size_t digits = 0;
    // For hexadecimal the digits typed decide, not the value: "$05" fits and "$005" does not.
    bool fits8() const { return is_hex ? digits <= 2 : value <= 0xFF; }
    bool fits16() const { return is_hex ? digits <= 4 : value <= 0xFFFF; }
    // "99" is direct, but "100" is extended although its value fits a byte. A binary number goes
    // by its value.
    bool direct() const { return is_decimal ? digits <= 2 : fits8(); }
};

// Takes lower-case text without blanks. Text that mixes in wrong characters gets the message that
// suits it best, and even the one worded as a warning stops the line.
Number read_number(std::string_view t) {
    Number n;
    auto take = [&](std::string_view digits, unsigned radix) {
        uint64_t v = 0;
        for (char c : digits) {
            v = v * radix + unsigned(decimal(c) ? c - '0' : c - 'a' + 10);
            // Saturating one past $FFFF keeps a long number from overflowing, while a decimal or
            // binary one still fails fits16().
            if (v > 0x10000) v = 0x10000;
        }
        n.value = uint32_t(v);
        n.digits = digits.size();
    };
    // True for empty text as well, which is why emptiness is tested separately below.
    auto all = [](std::string_view s, bool (*pred)(char)) {
        for (char c : s)
            if (!pred(c)) return false;
        return true;
    };
    if (!t.empty() && (t[0] == '$' || t[0] == '%')) {
        const std::string_view digits = t.substr(1);
        n.is_hex = t[0] == '$';
        if (digits.empty())
            n.error = kValueRequired;
        else if (n.is_hex && !all(digits, hex))
            n.error = kBadHex;
        else if (!n.is_hex && !all(digits, [](char c) { return c == '0' || c == '1'; }))
            n.error = kInvalidNumber;
        else
            take(digits, n.is_hex ? 16 : 2);
        return n;
    }
    // The order of these tests picks the message: "x", with no digit at all, needs a value; "1f"
    // may lack its "$"; "12z" is simply invalid.
    if (all(t, decimal) && !t.empty()) {
        take(t, 10);
        n.is_decimal = true;
    }
    else if (t.empty() || all(t, [](char c) { return !decimal(c); }))
        n.error = kValueRequired;
    else if (decimal(t[0]) && all(t, hex))
        n.error = kBadNumber;  // "1f": hexadecimal digits without the "$"
    else
        n.error = kInvalidNumber;
    return n;
}

// The operand field of the text after the mnemonic, lower-cased: from its first non-blank to
// the next blank, where blanks beside a comma or after "#" do not end it. `extra` tells
// whether anything follows it (a comment).
std::string operand_field(std::string_view s, bool& extra) {
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    std::string f;
    while (i < s.size()) {
        if (blank(s[i])) {
            std::size_t j = i;
            while (j < s.size() && blank(s[j])) ++j;
            // A blank run is dropped inside the operand when a comma or "#" stands before it or a
            // comma after it: "10 , x" becomes "10,x" and "# $10" becomes "#$10".
            const bool joins = (!f.empty() && (f.back() == ',' || f.back() == '#')) ||
                               (j < s.size() && s[j] == ',');
            // Skipping the blanks before stopping means that trailing blanks alone do not count as
            // extra text.
            i = j;
            if (!joins) break;
            continue;
        }
        f += lower(s[i++]);
    }
    extra = i < s.size();
    return f;
}

// The fields of a bit instruction: separated by blanks, tabs or commas, lower-cased.
std::vector<std::string> bit_fields(std::string_view s) {
    std::vector<std::string> fields;
    std::string f;
    for (char c : s) {
        if (blank(c) || c == ',') {
            // Empty fields are dropped, so "$10,x,$80" and "$10 x  $80" split alike and callers
            // may read the first character of any field.
            if (!f.empty()) fields.push_back(f);
            f.clear();
        } else {
            f += lower(c);
        }
    }
    if (!f.empty()) fields.push_back(f);
    return fields;
}

// The signed offset from the byte after a branch of `length` bytes at `org` to `target`,
// worked out modulo 64 K as the CPU adds it.
int branch_offset(uint16_t org, std::size_t length, uint32_t target) {
    // Narrowing to 16 bits and then reading as signed gives the wrap: a 2-byte branch at $FFFE to
    // $0004 has offset 4, and one at $C000 to itself has -2.
    return int16_t(uint16_t(target - org - length));
}

// The bytes of one line, or the error that stopped it.
struct Encoded {
    // Filled in memory order. After an error it may hold part of an instruction, which assemble()
    // then discards.
    std::vector<uint8_t> bytes;
    bool extra = false;   // a comment followed the operand
    int new_org = -1;     // set by ORG
    // High byte first, the CPU's order for 16-bit values.
    void word(uint32_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    void opcode(const Encoding& e) {
        // 0 stands for no prebyte and must not be written.
        if (e.prebyte) bytes.push_back(e.prebyte);
        bytes.push_back(e.opcode);
    }
    void operand(uint32_t v, int width) {
        if (width == 2) word(v);
        else bytes.push_back(uint8_t(v));
    }
};

// The first non-blank character is the delimiter, whichever it is, and the text runs to its next
// occurrence, so it cannot contain it. Case and blanks are kept: "/Hi/" gives $48 $69, and "//"
// assembles to no bytes.
const char* encode_fcc(std::string_view rest, Encoded& out) {
    std::size_t i = 0;
    while (i < rest.size() && blank(rest[i])) ++i;
    if (i == rest.size()) return kFccNoDelimiter;
    const std::size_t close = rest.find(rest[i], i + 1);
    if (close == std::string_view::npos) return kFccNoClosing;
    for (std::size_t k = i + 1; k < close; ++k) out.bytes.push_back(uint8_t(rest[k]));
    for (std::size_t k = close + 1; k < rest.size(); ++k)
        if (!blank(rest[k])) out.extra = true;
    return nullptr;
}

// BSET/BCLR: address or offset, mask. BRSET/BRCLR: the same and the branch target.
const char* encode_bits(const Instructions& e, std::string_view rest, uint16_t org, Encoded& out) {
    const std::vector<std::string> f = bit_fields(rest);
    // At least one field exists here, since assemble() has already refused a bit instruction
    // without a letter or digit after it.
    if (f[0][0] == '#') return kNoImmediate;
    std::size_t k = 1;
    bool indexed = false, y = false;
    // A second field of a single letter can only be the index register, as a mask begins with a
    // digit, a base sign or "#". `k` is then moved to the mask's field.
    if (f.size() > 1 && f[1].size() == 1 && letter(f[1][0])) {
        if (f[1] != "x" && f[1] != "y") return kIndexSyntax;
        indexed = true;
        y = f[1] == "y";
        k = 2;
    }
    const Number address = read_number(f[0]);
    if (address.error) return address.error;
    // An index offset may be any 8-bit number, such as "100", but a direct address follows the
    // two-digit rule, and these instructions have no extended form to fall back on.
    if (indexed ? !address.fits8() : !address.direct()) return kOperandTooBig;
    const bool branches = e.type == bit_branch;
    const std::size_t needed = k + (branches ? 2 : 1);
    // Must come before f[k] and f[k + 1] are read.
    if (f.size() < needed) return kBitParameters;
    // The "#" before a mask is optional.
    const std::string_view mask_text = f[k][0] == '#' ? std::string_view(f[k]).substr(1) : f[k];
    const Number mask = read_number(mask_text);
    if (mask.error) return mask.error;
    if (!mask.fits8()) return kTooLarge;

    // Dereferenced untested because both bit classes have all three of these forms in the table.
    out.opcode(*encoding(e, !indexed ? AsmMode::direct : y ? AsmMode::indexed_y : AsmMode::indexed_x));
    out.bytes.push_back(uint8_t(address.value));
    out.bytes.push_back(uint8_t(mask.value));
    if (branches) {
        const Number target = read_number(f[k + 1]);
        if (target.error) return target.error;
        if (!target.fits16()) return kTooLarge;
        // The offset counts from the end of the instruction, and the 1 is for the offset byte
        // still to come. A direct BRSET is 4 bytes long, so a branch to itself gets -4, or $FC.
        const int offset = branch_offset(org, out.bytes.size() + 1, target.value);
        if (offset < -128 || offset > 127) return kBranchTooFar;
        out.bytes.push_back(uint8_t(offset));
    }
    out.extra = f.size() > needed;
    return nullptr;
}

// The order of the tests matters: a leading "#" means an immediate, then a comma means indexed,
// then come the instructions without operand and FCB's list, and what remains is read as a single
// number.
const char* encode_operand(const Instructions& e, std::string_view rest, uint16_t org, Encoded& out) {
    const AsmClass c = e.type;
    auto& b = out.bytes;
    const std::string f = operand_field(rest, out.extra);

    if (!f.empty() && f[0] == '#') {
        const std::optional<Encoding> enc = encoding(e, AsmMode::immediate);
        if (!enc) return kNoImmediate;
        const Number n = read_number(std::string_view(f).substr(1));
        if (n.error) return n.error;
        // The table's operand width sets the limit: "ldx #$0A" becomes $CE $00 $0A, while "ldaa
        // #$0041" is refused for its four digits.
        if (enc->operand_bytes == 2 ? !n.fits16() : !n.fits8()) return kTooLarge;
        out.opcode(*enc);
        out.operand(n.value, enc->operand_bytes);
        return nullptr;
    }

    // FCB is left out because its commas separate values.
    if (c != dir_fcb && f.find(',') != std::string::npos) {
        const std::size_t comma = f.find(',');
        const std::string_view reg = std::string_view(f).substr(comma + 1);
        const AsmMode mode = reg == "y" ? AsmMode::indexed_y : AsmMode::indexed_x;
        const std::optional<Encoding> enc = encoding(e, mode);
        // Another register falls under the X form above, so its name has to be checked here as
        // well; "10,y,x" fails too, as everything after the first comma counts as the register.
        if (!enc || (reg != "x" && reg != "y")) return kIndexSyntax;
        const Number n = read_number(std::string_view(f).substr(0, comma));
        if (n.error) return n.error;
        if (!n.fits8()) return kTooLarge;
        out.opcode(*enc);
        b.push_back(uint8_t(n.value));
        return nullptr;
    }

    switch (c) {
    case inherent:
    case inherent_18:
        out.opcode(*encoding(e, AsmMode::inherent));
        // A word that gets this far after an instruction without operand is taken as a comment: it
        // is reported, and the instruction still assembles.
        out.extra = out.extra || !f.empty();
        return nullptr;
    case dir_fcb: {
        // The views point into `f`, which must stay unchanged while they are in use.
        std::vector<std::string_view> values;
        std::string_view rest_f = f;
        for (std::size_t comma; (comma = rest_f.find(',')) != std::string_view::npos;) {
            values.push_back(rest_f.substr(0, comma));
            rest_f.remove_prefix(comma + 1);
        }
        values.push_back(rest_f);
        if (values.size() > kFcbMaxValues) return kFcbCount;
        for (std::string_view v : values) {
            // An empty place, as in "1,,2", fails here as a missing value.
            const Number n = read_number(v);
            if (n.error) return n.error;
            if (!n.fits8()) return kFcbBytes;
            b.push_back(uint8_t(n.value));
        }
        return nullptr;
    }
    default: break;
    }

    const Number n = read_number(f);
    if (n.error) return n.error;
    switch (c) {
    case dir_org:
        if (!n.fits16()) return kOrgTooBig;
        // ORG produces no bytes; assemble() moves the origin when it sees this set.
        out.new_org = int(n.value);
        return nullptr;
    case dir_fdb:
        if (!n.fits16()) return kTooLarge;
        // One value, stored in two bytes: "fdb 10" gives $00 $0A.
        out.word(n.value);
        return nullptr;
    case branch: {
        if (!n.fits16()) return kTooLarge;
        // Every plain branch is 2 bytes long, so a target may lie from 126 bytes before the opcode
        // to 129 after it.
        const int offset = branch_offset(org, 2, n.value);
        if (offset < -128 || offset > 127) return kBranchTooFar;
        out.opcode(*encoding(e, AsmMode::relative));
        b.push_back(uint8_t(offset));
        return nullptr;
    }
    default: break;
    }

    // A memory operand: direct for an 8-bit address, extended otherwise (and where there is no
    // direct form, extended with a zero high byte).
    if (!n.fits16()) return kTooLarge;
    // "ldaa $50" becomes $96 $50 and "ldaa 100" becomes $B6 $00 $64. "inc $50" has no direct form,
    // so it falls through to extended as $7C $00 $50.
    std::optional<Encoding> enc = n.direct() ? encoding(e, AsmMode::direct) : std::nullopt;
    if (!enc) enc = encoding(e, AsmMode::extended);
    // Each class that reaches this point has an extended form, so `enc` is set; a new class
    // without one would need its own case above.
    out.opcode(*enc);
    out.operand(n.value, enc->operand_bytes);
    return nullptr;
}

}  // namespace

// At origin $C000, "ldaa #$41" stores $86 $41 and leaves the origin at $C002. Every check comes
// before the first write.
LineResult LineAssembler::assemble(std::string_view line) {
    LineResult r;
    auto fail = [&](const char* message, LineResult::Done done) {
        r.done = done;
        r.messages.assign(1, message);
        return r;
    };
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    std::string mnemonic;
    // The mnemonic ends where its letters end: the operand never joins it.
    while (i < line.size() && letter(line[i])) mnemonic += lower(line[i++]);
    // A line that does not start with a letter gives an empty mnemonic, which is not found.
    const Instructions* e = find_mnemonic(mnemonic);
    if (!e) return fail(kNotFound, LineResult::not_found);
    const std::string_view rest = line.substr(i);

    // Any letter or digit after the mnemonic will do, even one in a comment; the encoders do the
    // exact checks. FCC is exempt because its text may be punctuation only.
    bool has_value = false;
    for (char ch : rest) has_value = has_value || std::isalnum(static_cast<unsigned char>(ch));
    if (!has_value && e->type != inherent && e->type != inherent_18 && e->type != dir_fcc)
        return fail(kValueRequired, LineResult::error);
    // A negative origin means that none is set yet, and only ORG may run then.
    if (e->type != dir_org && org_address < 0) return fail(kNoOrg, LineResult::error);

    // The 0 stands in only for ORG itself, which does not use it.
    const uint16_t org = uint16_t(org_address < 0 ? 0 : org_address);
    Encoded out;
    const char* error = e->type == dir_fcc                                ? encode_fcc(rest, out)
                        : e->type == bit_set || e->type == bit_branch ? encode_bits(*e, rest, org, out)
                                                                      : encode_operand(*e, rest, org, out);
    if (error) return fail(error, LineResult::error);

    r.done = LineResult::assembled;
    if (out.new_org >= 0) {
        org_address = out.new_org;
        r.messages.push_back(format("Org set to $%04X", unsigned(org_address)));
    }
    // A 16-bit address, so bytes that run past $FFFF continue at $0000.
    uint16_t at = org;
    for (uint8_t byte : out.bytes) m_.mm(at++, byte, 1);
    // Only when bytes were written: after ORG, `at` still holds the old origin and would undo the
    // new one.
    if (!out.bytes.empty()) org_address = at;
    r.bytes = std::move(out.bytes);
    if (out.extra) r.messages.push_back(kExtra);
    return r;
}

}  // namespace korvu::assembler
