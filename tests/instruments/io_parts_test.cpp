// A user I/O screen's devices that show parts and drive them: examples/keylcd.s19 with its LCD
// and keypad, the keys typed and clicked reaching the program, and the mouse on switches and
// sliders.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "devices/keypad.h"
#include "devices/lcd.h"
#include "graphics/part_elements.h"
#include "instruments/io_screen.h"
#include "loader/srecord.h"
#include "tests/devices/device_bench.h"
#include "tests/example_text.h"
#include "tests/graphics/png_golden.h"

namespace korvu::instruments {
namespace {

using graphics::PointerEvent;

std::vector<IoDevice> definition(const std::string& text) {
    std::vector<IoDevice> d;
    std::string error;
    EXPECT_TRUE(parse_io_definition(text, d, error)) << error;
    return d;
}

using test::example;

// examples/keylcd.s19 with the LCD and the keypad it was written for, and its screen.
class KeyLcd : public ::testing::Test {
protected:
    KeyLcd() {
        lcd = dynamic_cast<devices::Lcd*>(bench.attach("lcd16x2@C000"));
        keypad = dynamic_cast<devices::Keypad*>(bench.attach("keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3"));
        EXPECT_TRUE(load_srecord_file(bench.m, std::string(KORVU_SOURCE_DIR) + "/examples/keylcd.s19", true));
        bench.m.pc = 0xE000;
    }
    // Runs the program on for `ms` of the chip's time (E-clock 2 MHz).
    void run_ms(double ms) {
        const int64_t end = bench.m.cycles + int64_t(ms * 2000);
        while (bench.m.cycles < end) bench.m.step();
    }
    std::string line(int row) const { return lcd->controller().lines()[size_t(row)]; }
    // The middle of key n's face on the screen's keypad.
    PointerEvent on_key(PointerEvent::Kind kind, int n) const {
        const IoDevice& d = screen.devices()[1];
        return {kind, d.x + (n % 4) * 32 + 14, d.y + (n / 4) * 28 + 12};
    }
    devices::DeviceBench bench;
    devices::Lcd* lcd = nullptr;
    devices::Keypad* keypad = nullptr;
    IoScreen screen{definition(example("keylcd.def"))};
};

TEST_F(KeyLcd, KeysTypedAtTheScreenAreReadByTheProgram) {
    ASSERT_TRUE(lcd && keypad);
    run_ms(20);
    EXPECT_EQ(line(0), std::string("\0 Keys:         ", 16));  // user character 0 first
    EXPECT_EQ(screen.selected(), 1);                             // the keypad, the only input
    for (char c : std::string("1a#0D")) {
        EXPECT_TRUE(screen.key(bench.m, c)) << c;
        run_ms(2 * kTapMs);
    }
    EXPECT_EQ(line(1), "1A#0D           ");
    // Neither a key without a label nor the screen's own keys press anything.
    for (int c : {int('x'), int('R'), 13, 27}) EXPECT_FALSE(screen.key(bench.m, c)) << c;
    EXPECT_EQ(keypad->outputs(), 0u);

    // The picture, with the face from CGRAM, the keys up and the cursor's blinking block.
    screen.key(bench.m, '6');
    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(nullptr);
    screen.draw(g, bench.m);
    graphics::test::expect_png_golden("io_screen_parts", g.frame());
}

// However short the press, the program has a tap's time to see the key; held longer, the key
// goes up when the mouse lets it go.
TEST_F(KeyLcd, AKeyStaysDownForATapAtLeast) {
    ASSERT_TRUE(keypad);
    run_ms(20);
    const int64_t tap = kTapMs * 2000;
    struct Case {
        const char* how;
        int held_ms;     // from the press to the release (-1: typed)
        int64_t up_after;  // cycles from the press to the key going up
    };
    const Case cases[] = {
        {"typed", -1, tap},
        {"clicked at once", 0, tap},
        {"held half a tap", kTapMs / 2, tap},
        {"held three taps", 3 * kTapMs, 3 * tap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const int64_t pressed = bench.m.cycles;
        if (c.held_ms < 0)
            ASSERT_TRUE(screen.key(bench.m, '5'));
        else
            screen.pointer(bench.m, on_key(PointerEvent::press, 5));
        bool released = c.held_ms < 0;
        int64_t up = -1;
        while (up < 0 && bench.m.cycles < pressed + 10 * tap) {
            if (!released && bench.m.cycles >= pressed + c.held_ms * 2000) {
                screen.pointer(bench.m, on_key(PointerEvent::release, 5));
                released = true;
            }
            if (!keypad->down(5))
                up = bench.m.cycles - pressed;
            else
                bench.m.step();
        }
        EXPECT_NEAR(double(up), double(c.up_after), 20);
        run_ms(kTapMs);
    }
    EXPECT_EQ(line(1), "5555            ");
}

TEST_F(KeyLcd, AClickPressesTheKeyUnderTheMouseOnly) {
    ASSERT_TRUE(keypad);
    run_ms(20);
    const IoDevice& d = screen.devices()[1];
    struct Case {
        const char* where;
        int x, y;
        int key;  // -1: none
    };
    const Case cases[] = {
        {"key 0's top left", d.x, d.y, 0},
        {"key 15's bottom right", d.x + 3 * 32 + 27, d.y + 3 * 28 + 23, 15},
        {"between keys 0 and 1", d.x + 29, d.y + 5, -1},
        {"between rows 0 and 1", d.x + 5, d.y + 25, -1},
        {"beside the keypad", d.x + 4 * 32 + 10, d.y + 5, -1},
        {"on the LCD", screen.devices()[0].x + 20, screen.devices()[0].y + 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        screen.pointer(bench.m, {PointerEvent::press, c.x, c.y});
        EXPECT_EQ(keypad->outputs(), c.key < 0 ? 0u : 1u << c.key);
        screen.pointer(bench.m, {PointerEvent::release, c.x, c.y});
        run_ms(2 * kTapMs);
        EXPECT_EQ(keypad->outputs(), 0u);
    }
    EXPECT_EQ(line(1), "1D              ");
}

// A press whose release never came (the window lost it) lets the key go before the next one.
TEST_F(KeyLcd, ANewPressLetsTheHeldKeyGo) {
    ASSERT_TRUE(keypad);
    screen.pointer(bench.m, on_key(PointerEvent::press, 0));
    run_ms(3 * kTapMs);
    screen.pointer(bench.m, on_key(PointerEvent::press, 1));
    run_ms(0.1);
    EXPECT_FALSE(keypad->down(0));
    EXPECT_TRUE(keypad->down(1));
}

// The switch and the slider under the mouse, a button by click and by Space, and a part the
// machine lacks drawn by name, taking no input.
TEST(IoScreenMouse, ClicksFlipSwitchesDragSlidersAndPressButtons) {
    devices::DeviceBench bench;
    auto* button = dynamic_cast<devices::Keypad*>(bench.attach("button@pins:pin=PA0"));
    ASSERT_TRUE(button);
    bench.code(0xE000, {0x20, 0xFE});  // bra *
    IoScreen screen(definition("device=SWITCH,position=(100,100),port=$1003,bit=0;"
                               "device=SLIDER,position=(300,100),pin=PE1,min=1,max=4;"
                               "device=BUTTON,position=(500,100),part=button;"
                               "device=KEYPAD,position=(100,300),part=keypad4x4;"));
    Machine& m = bench.m;
    const PinId pc0{PinId::bit, Port::C, 0}, pe1{PinId::analog, Port::E, 1};
    m.set_pin(pc0, 0);
    struct Case {
        PointerEvent e;
        double pc0, pe1;
        bool button_down;
        int selected;
    };
    const Case cases[] = {
        {{PointerEvent::press, 100, 100}, 1, 0, false, 0},     // the switch flips
        {{PointerEvent::release, 100, 100}, 1, 0, false, 0},   // and stays
        {{PointerEvent::press, 90, 130}, 0, 0, false, 0},      // its frame's corner
        {{PointerEvent::press, 350, 100}, 0, 2.5, false, 1},   // the slider's middle
        {{PointerEvent::drag, 375, 300}, 0, 3.25, false, 1},   // dragged, anywhere up or down
        {{PointerEvent::drag, 900, 100}, 0, 4, false, 1},      // held at its ends
        {{PointerEvent::drag, 10, 100}, 0, 1, false, 1},
        {{PointerEvent::release, 10, 100}, 0, 1, false, 1},
        {{PointerEvent::drag, 400, 100}, 0, 1, false, 1},      // let go: a drag moves nothing
        {{PointerEvent::press, 500, 100}, 0, 1, true, 2},      // the button
        {{PointerEvent::press, 200, 200}, 0, 1, false, 2},     // nothing there: the button goes up
        {{PointerEvent::press, 110, 310}, 0, 1, false, 2},     // a keypad the machine lacks
    };
    m.set_pin(pe1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.e.kind) << " at " << c.e.x << "," << c.e.y);
        screen.pointer(m, c.e);
        if (c.button_down) {
            EXPECT_TRUE(button->down(0));
        } else {  // let go: up once a tap has passed
            m.run(200000, [](uint16_t) { return false; });
            EXPECT_FALSE(button->down(0));
        }
        EXPECT_EQ(m.pin_value(pc0), c.pc0);
        EXPECT_DOUBLE_EQ(m.pin_value(pe1), c.pe1);
        EXPECT_EQ(screen.selected(), c.selected);
    }
    // Space on the selected button presses it for a tap.
    EXPECT_TRUE(screen.key(m, ' '));
    EXPECT_TRUE(button->down(0));
    EXPECT_EQ(m.port_levels(Port::A) & 1, 0);  // pulled low against its pull-up

    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(nullptr);
    screen.draw(g, m);
    graphics::test::expect_png_golden("io_screen_inputs", g.frame());
}

TEST(IoScreenKeys, DefaultLabelsFollowTheKeypadsShape) {
    struct Case {
        int rows, columns;
        const char* labels;
    };
    const Case cases[] = {
        {4, 4, "123A456B789C*0#D"}, {4, 3, "123456789*0#"}, {1, 1, "0"}, {3, 4, "0123456789AB"}, {2, 2, "0123"},
    };
    for (const Case& c : cases) EXPECT_EQ(default_labels(c.rows, c.columns), c.labels) << c.rows << "x" << c.columns;
}

// The glass shows the cursor where the address counter points, and the blink's block in its
// lit half only.
TEST(IoScreenLcd, TheCursorAndTheBlinkFollowTheController) {
    devices::DeviceBench bench;
    auto* lcd = dynamic_cast<devices::Lcd*>(bench.attach("lcd20x4@C000"));
    ASSERT_TRUE(lcd);
    Machine& m = bench.m;
    IoScreen screen(definition("device=LCD,position=(10,100),part=lcd20x4;"));
    const auto glass_pixels = [&] {
        graphics::Graphics g;
        g.init(nullptr);
        screen.draw(g, m, false);
        return g.frame().pixels;
    };
    // 8 bits, 2 lines; display, cursor and blink on; DDRAM $14: row 2, column 0 of a 20 x 4.
    int64_t t = 200000;
    for (uint8_t i : {0x38, 0x0F, 0x94}) {
        bench.m.cycles = t;
        m.write(0xC000, i);
        t += 1000;
    }
    int row = -1, column = -1;
    ASSERT_TRUE(lcd->controller().cursor_cell(row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    // The blink's halves at 270 kHz: 409.6 ms x 250 / 270 = 379.3 ms, 758,519 cycles at 2 MHz.
    m.cycles = 100;
    const auto lit = glass_pixels();
    EXPECT_TRUE(lcd->controller().blink_lit(m.cycles));
    m.cycles = 758519 + 10;
    EXPECT_FALSE(lcd->controller().blink_lit(m.cycles));
    const auto dark = glass_pixels();
    int differ = 0;
    for (size_t i = 0; i < lit.size(); ++i) differ += lit[i] != dark[i];
    EXPECT_EQ(differ, 5 * 7 * 4);  // the block's dots above the underline, 2 x 2 pixels each
}

}  // namespace
}  // namespace korvu::instruments
