// The memory dump, the register and memory editors and the External Events menu, on a machine
// with known contents.
#include "cpu/machine.h"
#include "platform/keys.h"
#include "ui/data_dialogs.h"
#include "ui_fixture.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;

struct DataDialogTest : UiFixture {
    Machine m{ui};
    std::vector<std::string> messages;
    std::string views_run;  // the External Events views, by number, in the order run
    ExternalViews views{[this] { views_run += '3'; }, [this] { views_run += '4'; }, [this] { views_run += '5'; },
                        [this] { views_run += '6'; }};
    DataDialogTest() {
        be.mouse = false;
        ui.machine = &m;
        ui.observe = [this](std::string_view t, int) { messages.emplace_back(t); };
        m.mm(0, 0, 2);
        for (int a = 0; a < 0x10000; ++a) m.poke(uint16_t(a), uint8_t(a));  // each byte its low address
    }
    void type(std::string_view text) { be.push_text(text); }
    // The text of a screen row as shown when the dialog last waited for a key.
    std::string shown_row(int row1) {
        std::string s;
        for (int c = 0; c < platform::kCols; ++c) s += char(be.shown.at(row1 - 1, c).ch);
        return s;
    }
};

TEST_F(DataDialogTest, TheDumpPagesAndWrapsWithinSixteenBits) {
    struct Case {
        const char* address;
        std::vector<uint16_t> keys;  // before End
        const char* first, *second;  // the first two line addresses shown last
    };
    const Case cases[] = {
        {"FFF0", {}, "FFF0", "0000"},
        {"0000", {key::pgup}, "FF50", "FF60"},
        {"0000", {key::pgdn, key::pgdn}, "0160", "0170"},
        {"e000", {key::of_char('x')}, "E000", "E010"},  // another key shows the same page again
    };
    for (const Case& c : cases) {
        type(c.address);
        be.push_key(key::enter);
        for (uint16_t k : c.keys) be.push_key(k);
        be.push_key(key::end);
        show_mem(ui, m);
        EXPECT_EQ(shown_row(7).substr(4, 4), c.first) << c.address;
        EXPECT_EQ(shown_row(8).substr(4, 4), c.second) << c.address;
        EXPECT_EQ(ui.wm.window_active, 0);
        EXPECT_FALSE(m.supervisor);
    }
}

TEST_F(DataDialogTest, TheDumpShowsEepromBytesBeingProgrammedAsBlinkingXX) {
    m.eeprom[0x0001] = m.cycles + 100;  // $B601 completes in 100 cycles
    type("B600");
    be.push_key(key::enter);
    be.push_key(key::end);
    show_mem(ui, m);
    expect_golden("show_mem", be.shown);
    EXPECT_EQ(shown_row(7).substr(4, 13), "B600   00 XX ");
    EXPECT_EQ(be.shown.at(6, 14).attr, colors.window_character_colors | 0x80) << "blinks";
    EXPECT_EQ(be.shown.at(6, 16).attr, colors.window_character_colors) << "the blank after does not";

    // A chip without an EEPROM has nothing being programmed there.
    ASSERT_TRUE(m.place_eeprom(0x0C));
    type("B600");
    be.push_key(key::enter);
    be.push_key(key::end);
    show_mem(ui, m);
    EXPECT_EQ(shown_row(7).substr(4, 13), "B600   00 01 ");
}

TEST_F(DataDialogTest, TheDumpShowsEachLineAlsoAsCharacters) {
    // Each byte holds its low address: $40-$4F are "@A".."O", $70-$7F end in DEL, $F0- are high.
    struct Case {
        const char* address;
        const char* characters;
    };
    const Case cases[] = {
        {"0040", "@ABCDEFGHIJKLMNO"},
        {"0070", "pqrstuvwxyz{|}~."},
        {"0010", "................"},
        {"00F0", "................"},
        {"0020", " !\"#$%&'()*+,-./"},
    };
    for (const Case& c : cases) {
        type(c.address);
        be.push_key(key::enter);
        be.push_key(key::end);
        show_mem(ui, m);
        const std::string row = shown_row(7);
        EXPECT_EQ(row.substr(4, 4), std::string(c.address).substr(0, 4)) << c.address;
        EXPECT_EQ(row.substr(60, 16), c.characters) << c.address;
        EXPECT_EQ(row[78], '\xba') << "inside the frame";
    }
}

TEST_F(DataDialogTest, TheDumpAsksAgainForAnEmptyAddressAndEscEndsIt) {
    be.push_key(key::enter);
    be.push_key(key::esc);
    show_mem(ui, m);
    EXPECT_EQ(be.bells, 1);
    EXPECT_EQ(ui.wm.window_active, 0);
    EXPECT_FALSE(m.supervisor);
}

TEST_F(DataDialogTest, RegisterEditorTakesAFieldWhenItIsLeft) {
    m.pc = 0x1234, m.sp = 0x00FF, m.a = 0x00, m.b = 0xBB, m.x = 0x1111, m.y = 0x2222, m.cc = 0xD0;
    // PC: Up beeps but stores; down to A, type 1 2, Down.
    be.push_key(key::up);
    be.push_key(key::down);
    be.push_key(key::down);
    type("12");
    be.push_key(key::right);  // past the last digit: beeps
    be.push_key(key::down);
    // B: type 9 only: the second digit stays.
    type("9");
    be.push_key(key::end);
    reg_mod(ui, m);
    EXPECT_EQ(m.a, 0x12);
    EXPECT_EQ(m.b, 0x9B);
    EXPECT_EQ(m.pc, 0x1234);
    EXPECT_EQ(be.bells, 2);
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(DataDialogTest, RegisterEditorCcTakesOnlyBits) {
    m.cc = 0x00;
    for (int i = 0; i < 6; ++i) be.push_key(key::down);  // to CC (the last Down beeps)
    be.push_key(key::down);
    type("1");
    type("2");  // a hexadecimal digit other than 0 and 1: beeps
    type("A");  // beeps
    type("Z");  // ignored, no beep
    type("1111111");  // fills the rest
    be.push_key(key::up);  // stores CC, moves to Y
    be.push_key(key::down);
    be.push_key(key::left);  // at the first character: beeps
    be.push_key(key::right);
    be.push_key(key::right);
    be.push_key(key::right);
    be.push_key(key::right);  // from the fourth bit over the blank to the fifth
    type("0");
    be.push_key(key::end);
    reg_mod(ui, m);
    EXPECT_EQ(m.cc, 0xF7);
    EXPECT_EQ(be.bells, 4);
}

TEST_F(DataDialogTest, RegisterEditorScreen) {
    m.pc = 0xE000, m.sp = 0x00FF, m.a = 0x12, m.b = 0x34, m.x = 0x5678, m.y = 0x9ABC, m.cc = 0xD5;
    be.push_key(key::down);
    be.push_key(key::end);
    reg_mod(ui, m);
    expect_golden("reg_mod", be.shown);
}

TEST_F(DataDialogTest, MemoryEditorWritesPastTheRulesAndEndsOnEmptyOrEsc) {
    struct Case {
        std::vector<std::string> answers;  // the address, then bytes; "\x1b" is Esc
        std::vector<std::pair<uint16_t, uint8_t>> after;
    };
    const Case cases[] = {
        {{"0040", "5a", "A5", ""}, {{0x0040, 0x5A}, {0x0041, 0xA5}, {0x0042, 0x42}}},
        {{"B600", "12", ""}, {{0xB600, 0x12}}},  // straight into the EEPROM, no programming
        {{"103F", "05", ""}, {{0x103F, 0x05}}},  // CONFIG, which the program may not write
        {{"0050", "\x1b"}, {{0x0050, 0x50}, {0x0000, 0x00}}},
        {{"\x1b"}, {{0x0000, 0x00}}},
        {{""}, {{0x0000, 0x00}}},
        {{"FFFF", "01", "02", ""}, {{0xFFFF, 0x01}, {0x0000, 0x02}}},
    };
    for (const Case& c : cases) {
        for (const std::string& a : c.answers) {
            if (a == "\x1b") {
                be.push_key(key::esc);
                continue;
            }
            type(a);
            be.push_key(key::enter);
        }
        modify_data(ui, m);
        for (auto [at, v] : c.after) EXPECT_EQ(m.peek(at), v) << c.answers[0] << " " << std::hex << at;
        EXPECT_FALSE(m.supervisor);
        EXPECT_EQ(ui.wm.window_active, 0);
        m.poke(0x0000, 0x00);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DataDialogTest, MemoryEditorScreenAndControlCharactersAreNotTaken) {
    type("E0");
    be.push_key(key::ctrl('C'));  // beeps, not taken
    type("01");
    be.push_key(key::enter);
    be.push_key(key::enter);
    modify_data(ui, m);
    expect_golden("modify_data", be.shown);
    EXPECT_NE(shown_row(6).find("Location $E001 currently contains $01  Change to --->"), std::string::npos);
    EXPECT_EQ(be.bells, 1);
}

TEST_F(DataDialogTest, ExternalEventsRunTheirEntries) {
    m.poke(uint16_t(m.reg_base + 0x27), 0x3C);
    m.cycles = 1234;
    type("1");
    type("3");  // without a graphics adapter, still the A/D plot, which then says why not
    type("5");
    type("4");
    type("6");
    type("9");  // beeps
    be.push_key(key::esc);
    xternal_events_menu(ui, m, false, views);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "PACC count=3C @ 1234 cycles");
    EXPECT_EQ(views_run, "3546");
    EXPECT_EQ(be.bells, 1) << "9";
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(DataDialogTest, ExternalEventsScreensAndTheirMouse) {
    be.push_key(key::esc);
    xternal_events_menu(ui, m, false, views);
    expect_golden("external_events", be.shown);
    be.push_key(key::esc);
    xternal_events_menu(ui, m, true, views);
    EXPECT_NE(shown_row(11).find("4) Display User I/O device"), std::string::npos);
    EXPECT_NE(shown_row(12).find("5) Analog and pins"), std::string::npos);
    EXPECT_NE(shown_row(13).find("6) SPI"), std::string::npos);

    be.mouse = true;
    ui.con.mouse_present = 1;
    m.poke(uint16_t(m.reg_base + 0x0E), 0x12);
    m.poke(uint16_t(m.reg_base + 0x0F), 0x34);
    const int64_t t = be.vclock().now_ms();
    be.push_click(8, 30, 0, t + 1000);     // row 9: entry 2, the timer data
    be.push_key(key::enter, t + 2000);     // closes it
    be.push_click(20, 30, 2, t + 3000);    // right: leaves
    xternal_events_menu(ui, m, false, views);
    EXPECT_EQ(ui.wm.window_active, 0);
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(be.bells, 0);
}

TEST_F(DataDialogTest, TimerDataScreen) {
    m.poke(uint16_t(m.reg_base + 0x16), 0xAB);
    m.poke(uint16_t(m.reg_base + 0x17), 0xCD);
    m.cycles = 987654;
    be.push_key(key::enter);
    timer_data(ui, m);
    expect_golden("timer_data", be.shown);
    EXPECT_NE(shown_row(12).find("TOC1  [$ ABCD ]"), std::string::npos);
    EXPECT_NE(shown_row(18).find("Cycles   987654"), std::string::npos);
}

TEST_F(DataDialogTest, ExternalEventsListThePinsDialogAndChooseItByClick) {
    be.push_key(key::esc);
    xternal_events_menu(ui, m, false, views);
    EXPECT_NE(shown_row(10).find("5) Analog and pins"), std::string::npos);  // after 1 and 2
    be.mouse = true;
    ui.con.mouse_present = 1;
    const int64_t t = be.vclock().now_ms();
    be.push_click(9, 30, 0, t + 1000);   // row 10: the third line, entry 5
    be.push_click(20, 30, 2, t + 2000);  // right: leaves
    xternal_events_menu(ui, m, false, views);
    EXPECT_EQ(views_run, "5");
    EXPECT_EQ(ui.wm.window_active, 0);
}

}  // namespace
}  // namespace korvu::ui::test
