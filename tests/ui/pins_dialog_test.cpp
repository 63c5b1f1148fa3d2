// The "Analog and pins" dialog: the values shown as they stand, each input typed, a stimulus
// loaded, and the faults said.
#include "cpu/machine.h"
#include "platform/keys.h"
#include "ui/data_dialogs.h"
#include "ui_fixture.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;

struct PinsDialogTest : UiFixture {
    Machine m{ui};
    std::vector<std::string> messages, loaded;
    PinsDialogTest() {
        be.mouse = false;
        ui.machine = &m;
        ui.observe = [this](std::string_view t, int) { messages.emplace_back(t); };
        m.mm(0, 0, 2);
        m.pwr_reset();
    }
    void type(std::string_view text) { be.push_text(text); }
    // Enter on the line chosen, then `text` typed at its prompt.
    void answer(std::string_view text) {
        be.push_key(key::enter);
        type(text);
    }
    void down(int n) {
        for (int i = 0; i < n; ++i) be.push_key(key::down);
    }
    void run() {
        be.push_key(key::esc);
        pins_dialog(ui, m, [this](const std::string& path) {
            loaded.push_back(path);
            return path == "bad.stim" ? std::string("bad.stim: line 2: expected CYCLE PIN VALUE") : std::string();
        });
    }
    std::string shown_row(int row1) {
        std::string s;
        for (int c = 0; c < platform::kCols; ++c) s += char(be.shown.at(row1 - 1, c).ch);
        return s;
    }
};

TEST_F(PinsDialogTest, TypedValuesReachThePins) {
    m.poke(uint16_t(m.reg_base + reg::DDRC), 0x00);
    be.push_key(key::enter);  // PE0
    type("2.5\r");
    down(9);                  // VRH
    be.push_key(key::enter);
    type("4.5\r");
    down(3);                  // PORTC
    be.push_key(key::enter);
    type("3c\r");
    be.push_key(key::enter);
    type("pc7=1\r");
    run();
    EXPECT_EQ(m.io.volts[0], 2.5);
    EXPECT_EQ(m.io.vrh, 4.5);
    EXPECT_EQ(m.port_levels(Port::C), 0xBC);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ui.wm.window_active, 0);
    EXPECT_NE(shown_row(4).find("PE0    analog input   2.500 V"), std::string::npos) << shown_row(4);
    EXPECT_NE(shown_row(13).find("VRH    reference      4.500 V"), std::string::npos) << shown_row(13);
    EXPECT_NE(shown_row(16).find("PORTC         $BC  10111100  driven 11111111"), std::string::npos)
        << shown_row(16);
}

TEST_F(PinsDialogTest, FaultsAreSaidAndChangeNothing) {
    be.push_key(key::enter);
    type("7\r");              // above 5 V
    down(11);                 // PORTB
    be.push_key(key::enter);
    down(1);                  // PORTC
    be.push_key(key::enter);
    type("pd1=1\r");          // a pin of another port
    be.push_key(key::enter);
    type("zz\r");
    type("x");                // no such key
    run();
    EXPECT_EQ(messages, (std::vector<std::string>{"PE0 takes volts from 0 to 5, not \"7\"",
                                                  "PORTB is an output: only the program drives it",
                                                  "PD1 is not a pin of PORTC", "PORTC takes a hex byte, not \"zz\""}));
    EXPECT_EQ(m.io.volts[0], 0.0);
    EXPECT_EQ(m.io.ports[size_t(Port::C)].driven, 0);
    EXPECT_EQ(be.bells, 1);
}

TEST_F(PinsDialogTest, StimulusIsLoadedFromTheKeyOrItsLine) {
    type("s");
    type("analog.stim\r");
    be.push_key(key::up);     // the stimulus line, from the top
    be.push_key(key::enter);
    type("bad.stim\r");
    run();
    EXPECT_EQ(loaded, (std::vector<std::string>{"analog.stim", "bad.stim"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"bad.stim: line 2: expected CYCLE PIN VALUE"}));
}

// In the chip-exact mode a line before the stimulus shows the IRQ and XIRQ pins and takes a level
// for either; the classic mode has no such line.
TEST_F(PinsDialogTest, TheExactModeShowsAndDrivesTheInterruptPins) {
    run();
    EXPECT_NE(shown_row(19).find("Stimulus      none"), std::string::npos) << shown_row(19);
    m.set_mode(ExecMode::exact);
    down(10);                 // PORTA: its own pins only
    be.push_key(key::enter);
    type("irq=0\r");
    down(5);
    answer("irq=0\r");
    answer("XIRQ=2\r");
    answer("PA0=1\r");
    be.push_key(key::down);   // the stimulus, still the last line
    be.push_key(key::enter);
    type("analog.stim\r");
    run();
    EXPECT_FALSE(m.irq_pin);
    EXPECT_TRUE(m.xirq_pin);
    EXPECT_EQ(messages, (std::vector<std::string>{"IRQ is not a pin of PORTA", "XIRQ takes 0 or 1, not \"2\"",
                                                  "expected IRQ=0|1, XIRQ=0|1 or STRA=0|1"}));
    EXPECT_EQ(loaded, std::vector<std::string>{"analog.stim"});
    EXPECT_NE(shown_row(19).find("IRQ 0  XIRQ 1  STRA 0  STRB 0        0: low"), std::string::npos) << shown_row(19);
    EXPECT_NE(shown_row(20).find("Stimulus"), std::string::npos) << shown_row(20);
    EXPECT_TRUE(m.io.ports[size_t(Port::A)].driven == 0) << "PA0=1 on this line drives nothing";
}

// STRA is driven from the interrupt pins' line, as the world would: its active edge latches
// port C and sets STAF, and STRB, the chip's output, shows what the handshake makes of it.
TEST_F(PinsDialogTest, TheExactModeDrivesStraAndShowsStrb) {
    m.set_mode(ExecMode::exact);
    m.pwr_reset();
    m.poke(0x1002, 0x13);  // PIOC: HNDS, EGA, INVB: the input handshake, STRB "ready" while STAF is clear
    m.set_pin(PinId{PinId::byte, Port::C}, 0x6C);
    down(15);
    answer("STRA=1\r");
    answer("strb=0\r");
    answer("STRA=x\r");
    run();
    EXPECT_TRUE(m.pio.stra);
    EXPECT_EQ(m.peek(0x1005), 0x6C) << "PORTCL latched port C";
    EXPECT_TRUE(m.peek(0x1002) & 0x80) << "STAF";
    EXPECT_FALSE(m.strb_pin()) << "no longer ready";
    EXPECT_EQ(messages, (std::vector<std::string>{"STRB is an output: only the program drives it",
                                                  "STRA takes 0 or 1, not \"x\""}));
    EXPECT_NE(shown_row(19).find("STRA 1  STRB 0"), std::string::npos) << shown_row(19);
}

}  // namespace
}  // namespace korvu::ui::test
