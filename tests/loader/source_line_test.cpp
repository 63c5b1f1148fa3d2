/*
 * Splits lines of an assembler listing into label, opcode, operand and comment and compares the
 * result with hand-written fields, for the standard, pe and debian layouts. The two helpers pad a
 * fixed address prefix so that the text of a case starts at the source column of its layout.
 * Further cases cover lines for which parse returns no value, mnemonics without an operand, step
 * texts that replace the opcode, and capitalisation. The tests share nothing that changes, so they
 * can run in any order.
 */
#include "loader/source_line.h"

#include <gtest/gtest.h>

namespace korvu {
namespace {

// A missing label or operand is expected as eight spaces, while a missing comment is expected as
// an empty string.
const std::string blanks8(8, ' ');

// A default-layout line: line number, address, object code, source from column 29.
std::string standard(const std::string& source) {
    // This prefix has 15 characters; the padding up to 29 puts the first source character at index
    // 29, counted from 0.
    std::string l = "0012 c010 86 41";
    l.resize(29, ' ');
    return l + source;
}

// A P&E line: address at columns 1-4, source from column 22.
std::string pe(const std::string& source) {
    std::string l = " C010 86 41";
    l.resize(22, ' ');
    return l + source;
}

TEST(SourceLine, SplitsTheFieldsOfEachLayout) {
    struct Case {
        std::string line;
        ListingLayout layout;
        SourceFields want;
    };
    // Comments are expected with one space after each word, the last included, so a tab between
    // words becomes a space and a trailing CR LF leaves no comment at all.
    const Case cases[] = {
        {standard("loop   ldaa #$41   load the letter"), ListingLayout::standard,
         {"loop", "ldaa", "#$41", "load the letter "}},
        {standard("       nop"), ListingLayout::standard, {blanks8, "nop", blanks8, ""}},
        {standard("       bne  loop   go round again"), ListingLayout::standard,
         {blanks8, "bne", "loop", "go round again "}},
        {pe("LOOP LDAA #$41 ; tab\tseparated"), ListingLayout::pe,
         {"LOOP", "LDAA", "#$41", "; tab separated "}},
        {"   9 0000 8E 00 FF    \t_start: lds  #0x00ff", ListingLayout::debian,
         {"_start:", "lds", "#0x00ff", ""}},
        {"  14 0016 3A          \t        abx      ; skips past", ListingLayout::debian,
         {blanks8, "abx", blanks8, "; skips past "}},
        {standard("       nop\r\n"), ListingLayout::standard, {blanks8, "nop", blanks8, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<SourceFields> f = parse(c.line, c.layout);
        // Leaves the test here when there is no value, since the next line dereferences the
        // optional.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(*f, c.want);
    }
}

TEST(SourceLine, OperandLessMnemonicsOnceMissingTakeNoOperand) {
    // Without these in the list the first comment word was shown as their operand.
    for (const char* m : {"ABX", "ABY", "ASLA", "ASLB", "ASRA", "ASRB", "TXS", "abx", "TxS"}) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(check_single_byte(m));
        std::optional<SourceFields> f = parse(standard(std::string("       ") + m + "  next word"),
                                              ListingLayout::standard);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->operand, blanks8);
        EXPECT_EQ(f->comment, "next word ");
    }
    // ABXX begins with a listed mnemonic, so matching just the start of the name would fail here.
    for (const char* m : {"LDAA", "BRA", "NOPE", "", "ABXX"}) EXPECT_FALSE(check_single_byte(m)) << m;
}

TEST(SourceLine, LinesWithoutAnInstructionGiveNothing) {
    const std::pair<std::string, ListingLayout> cases[] = {
        {"Assembling prog.asm", ListingLayout::standard},
        {"(c) Motorola assembler", ListingLayout::standard},
        {standard("* a comment line"), ListingLayout::standard},
        {"", ListingLayout::standard},
        {"012345", ListingLayout::standard},             // shorter than 7
        {standard("ab"), ListingLayout::standard},       // source shorter than 3
        {"0012 c010 86 41", ListingLayout::standard},   // nothing at the source column
        {"   1                 \t; a comment", ListingLayout::debian},
        {"  162      80 00 00 00 ", ListingLayout::debian},  // continuation: no source
    };
    for (const auto& [line, layout] : cases) EXPECT_FALSE(parse(line, layout).has_value()) << line;
}

TEST(SourceLine, PeCommentLinesAreMarkedAtTheStandardSourceColumn) {
    // Position 29 of the line, whatever the layout's own source column.
    EXPECT_FALSE(parse(pe("       * seven in: position 29"), ListingLayout::pe).has_value());
    // The star is at 22 here and position 29 holds the "r" of "star", so the line is parsed and
    // the star becomes its label.
    const auto star_first = parse(pe("* a star at the source column, text beyond"), ListingLayout::pe);
    ASSERT_TRUE(star_first.has_value()) << "position 22 is not the comment mark";
    EXPECT_EQ(star_first->label, "*");
}

TEST(SourceLine, AnErrorStepMarksTheOpcodeField) {
    const std::string line = standard("loop   ldaa #$41   load");
    struct Case {
        const char* step_text;
        const char* opcode;
    };
    // Both spellings, "ERROR" and "Error", replace the opcode; an instruction text, a vector text
    // or an empty one leaves the listing's own opcode. The operand is kept in either case.
    for (const Case& c : {Case{"ERROR: Unknown instruction $41", "--ERROR--"}, Case{"ERROR: Bad Y operator", "--ERROR--"},
                          Case{"ERROR:", "--ERROR--"}, Case{"LDAA      #$41", "ldaa"}, Case{"", "ldaa"},
                          Case{"Error: not TEST mode", "--ERROR--"}, Case{"Vector to $E000", "ldaa"}}) {
        const auto f = parse(line, ListingLayout::standard, c.step_text);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->opcode, c.opcode) << c.step_text;
        EXPECT_EQ(f->operand, "#$41") << c.step_text;
    }
}

TEST(SourceLine, ToCapsUpperCasesInPlace) {
    std::string s = "ldaa #$4f, x";
    to_caps(s);
    EXPECT_EQ(s, "LDAA #$4F, X");
}

}  // namespace
}  // namespace korvu
