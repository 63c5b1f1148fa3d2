// The SPI dialog: the registers bit by bit, the transfer under way, the pins, the parts wired
// to the chip and the last bytes exchanged, as a real transfer leaves them; in the classic mode
// only the plain bytes.
#include <deque>

#include "cpu/machine.h"
#include "devices/hc595.h"
#include "devices/spi_log.h"
#include "memory/wiring.h"
#include "platform/keys.h"
#include "ui/spi_dialog.h"
#include "ui_fixture.h"

namespace korvu::ui::test {
namespace {

// Members are built in the order declared, so the machine exists before the wiring made from it.
struct SpiDialogTest : UiFixture {
    Machine m{ui};
    Wiring wiring{m};
    devices::SpiLog log;
    devices::Hc595 hc595{PinId{PinId::bit, Port::A, 4}};
    SpiDialogTest() {
        ui.machine = &m;
        m.mm(0, 0, 2);
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(100);
        m.poke(0x1009, 0x1C);  // DDRD: the SPI's outputs
        wiring.connect_spi(log);
        wiring.connect_spi(hc595);
        // Mask $10 is bit 4, the same PA4 that hc595 was given as its pin above.
        wiring.connect_pins(hc595, Port::A, 0x10);
    }
    // Sends one byte as a program would. At E/4 a byte takes 8 * 4 = 32 cycles, well within the
    // 100 run here. Reading SPSR and then SPDR, in that order, is what clears SPIF.
    void send(uint8_t byte) {
        m.write(0x102A, byte);
        m.cycle_compute(100);  // the transfer ends on the way
        m.read(0x1029);
        m.read(0x102A);  // SPIF cleared
    }
    std::string shown_row(int row1) {
        std::string s;
        for (int c = 0; c < platform::kCols; ++c) s += char(be.shown.at(row1 - 1, c).ch);
        return s;
    }
};

TEST_F(SpiDialogTest, ShowsTheRegistersTheTransferThePartsAndTheLastBytes) {
    m.write(0x1028, 0x51);  // SPE, MSTR, E/4
    send(0x3C);
    send(0xA5);
    // Raised only after both bytes are through, so the outputs shown are those of the shifted data
    // and not of the transfer started next.
    m.write(0x1000, 0x10);  // the 595's latch
    m.write(0x102A, 0x81);  // under way when the dialog opens
    be.push_key(platform::key::enter);
    spi_dialog(ui, m, log.recent);
    expect_golden("spi_dialog", be.shown);
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(SpiDialogTest, TheLinesSayWhatStandsInEachState) {
    struct Row {
        const char* what;
        std::function<void(SpiDialogTest&)> act;
        std::size_t line;
        std::string text;
    };
    // Each row gives an action, the index of a line and its expected text. $43 selects E/32, so a
    // byte takes 8 * 32 = 256 cycles. The outside master's byte starts at cycle 100 with 4 cycles
    // a bit, hence 100 + 32 = 132; it never finishes, so the last row still finds no byte
    // exchanged.
    const Row rows[] = {
        {"after reset: off, CPHA set", [](SpiDialogTest&) {}, 0,
         "SPCR $04  SPIE 0  SPE 0  DWOM 0  MSTR 0  CPOL 0  CPHA 1"},
        {"a slave at E/32", [](SpiDialogTest& t) { t.m.write(0x1028, 0x43); }, 1,
         "          slave, rate E/32, 256 cycles a byte"},
        {"a mode fault", [](SpiDialogTest& t) {
             t.m.write(0x1028, 0x50);
             t.m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
         }, 2, "SPSR $10  SPIF 0  WCOL 0  MODF 1"},
        {"nothing shifting", [](SpiDialogTest&) {}, 4, "Transfer  none under way"},
        {"an outside master's byte coming in", [](SpiDialogTest& t) {
             t.m.write(0x1028, 0x40);
             t.wiring.drive(PinId{PinId::bit, Port::D, 5}, false);
             t.wiring.master_transfer(0x42, 4);
         }, 4, "Transfer  $42 coming in, done at cycle 132"},
        {"the SPI's pins as a master leaves them", [](SpiDialogTest& t) {
             t.m.write(0x1028, 0x58);  // CPOL: SCK idles high
         }, 5, "Pins      SS 0  SCK 1  MOSI 1  MISO 0"},
        {"the parts and their outputs", [](SpiDialogTest&) {}, 6, "Parts     hc595 $00"},
        {"no byte yet", [](SpiDialogTest&) {}, 8, "No byte exchanged since the reset."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SpiDialogTest& t = *this;
        // Every row starts from the same state, so rows do not depend on their order.
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(100);
        m.poke(0x1009, 0x1C);
        // Drops the levels an earlier row put on port D from outside, such as SS held low for the
        // mode fault.
        m.io.ports[int(Port::D)] = PortPins{};
        row.act(t);
        const std::vector<std::string> lines = spi_state_lines(m, log.recent, 8);
        // Stops before indexing past the end if fewer lines come back.
        ASSERT_GT(lines.size(), row.line);
        EXPECT_EQ(lines[row.line], row.text);
    }
}

// The classic mode returns exactly three lines, with the raw register bytes in the last and no
// decoded bits, transfer or parts.
TEST_F(SpiDialogTest, TheClassicModeShowsThePlainBytes) {
    m.set_mode(ExecMode::classic);
    m.poke(0x1028, 0x50);
    m.poke(0x1029, 0x80);
    m.poke(0x102A, 0x12);
    const std::vector<std::string> lines = spi_state_lines(m, log.recent, 8);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "SPCR $50   SPSR $80   SPDR $12");
}

}  // namespace
}  // namespace korvu::ui::test
