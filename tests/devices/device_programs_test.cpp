// Others' real programs that drive the devices of their boards (../shared/programs/devices),
// run through korvu-run on those boards and devices, with what the devices show in the JSON
// report. Sources written for ASM11 are rewritten into Motorola syntax at test time (see
// asm11_dialect.h); libraries get the small main programs of tests/devices/programs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "tests/devices/asm11_dialect.h"
#include "tests/graphics/png_golden.h"
#include "tests/loader/s19_image.h"
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

const fs::path others = fs::path(KORVU_SHARED_DIR) / "programs/devices";
const fs::path mains = fs::path(KORVU_SOURCE_DIR) / "tests/devices/programs";

class DevicePrograms : public RunCli {
protected:
    // Copies a published ASM11 source into the test's folder, rewritten; returns its path.
    std::string rewritten(const std::string& folder, const std::string& name, bool main_file, const std::string& tag) {
        return file(name, asm11_to_motorola(slurp(others / folder / name), main_file, tag));
    }
    // Copies a source as it is (a Motorola-syntax program, or one of our main programs).
    std::string copied(const fs::path& from) { return file(from.filename().string(), slurp(from)); }
    nlohmann::json device(const nlohmann::json& report, const std::string& name) {
        for (const nlohmann::json& d : report["devices"])
            if (d["name"] == name) return d;
        ADD_FAILURE() << "no device " << name << " in the report";
        return {};
    }
};

// dankohn_axiom_keylcd on the CME-11-style board (expanded mode, RAM, the LCD at $B5F0 on the
// bus, the keypad's rows on PD2-PD5 and columns on PE0-PE3): GET_STR scans the keypad (each row
// driven high in turn, the columns read high) and waits for each key to be let go; our main
// program shows the string on the LCD. The stimulus presses eight keys, one a repeat, and
// '*' to end: the LCD's first row shows them in the order pressed.
TEST_F(DevicePrograms, AKeypadScanningProgramReadsEachKeyOfAStimulusInOrder) {
    rewritten("dankohn_axiom_keylcd", "keylib.asm", false, "key");
    rewritten("dankohn_axiom_keylcd", "lcdlib.asm", false, "lcd");
    const std::string program = copied(mains / "axiom_keylcd.asm");
    // Keys numbered row by row: 0 '1', 3 'A', 6 '6', 9 '8', 12 '*', 13 '0', 14 '#', 15 'D'.
    const int keys[] = {0, 6, 3, 13, 15, 14, 9, 9, 12};
    std::string stimulus = "# each key held 30000 E-cycles, one every 100000\n";
    for (int i = 0; i < 9; ++i) {
        const int64_t at = 1'500'000 + 100'000 * i;
        stimulus += std::to_string(at) + " KEY " + std::to_string(keys[i]) + " DOWN\n" + std::to_string(at + 30'000) +
                    " KEY " + std::to_string(keys[i]) + " UP\n";
    }
    const nlohmann::json j =
        report({program, "--board", "cme11", "--start", "2000", "--stimulus", file("keys.stim", stimulus), "--until",
                "done", "--io-screen", (mains / "cme11.def").string(), "--io-png", file("io.png"), "--sci-out",
                file("sci.out")},
               0);
    EXPECT_EQ(device(j, "lcd20x4")["lines"],
              nlohmann::json::array({"16A0D#88            ", std::string(20, ' '), std::string(20, ' '), std::string(20, ' ')}));
    EXPECT_EQ(device(j, "keypad4x4")["outputs"], "00");  // every key let go again
    // The controller takes three of LCDSET's instructions not: its first, $3C, comes within the
    // display's 10 ms from power-on (the board and the program start together here), and $14
    // (shift right) and $02 (home) within the 37 us of the $06 before them, sent with no delay
    // and no look at the busy flag.
    EXPECT_EQ(device(j, "lcd20x4")["ignored"], 3);
    // '*' was read after its press at 2 300 000, not before.
    EXPECT_GT(j["cycles"].get<int64_t>(), 2'300'000);
    // The glass shows the row with the blinking block cursor after it (display control $0F),
    // beside the keypad, every key up.
    graphics::test::expect_png_file_golden("devprog_cme11_keylcd", (dir_ / "io.png").string());
}

// qslnet_lcd2_portc in the EEPROM of the EVBU-like board, its boot jumper tying PE0 high so that
// BUFFALO jumps to $B600: a 16x2 LCD on port pins in its 8-bit interface (data on PORTC, E on
// PB0, RS on PB1, no busy reads: the program waits with loops), each A/D code as three decimal
// digits. Channel 0 is the jumper's pin, at 5 V. The second pass goes on from channel 4 ("inc
// ADCTL" passes 3), so the second row shows PE4-PE7, not channels 0-3 again.
TEST_F(DevicePrograms, AnLcdOnPortPinsShowsTheAnalogChannels) {
    const std::string program = rewritten("qslnet_lcd2_portc", "lcd_2.asm", true, "lcd2");
    const nlohmann::json j = report({program, "--board", "evbu", "--pin", "PE0=1", "--device",
                                     "lcd16x2@pins:RS=PB1,E=PB0,D=PORTC", "--analog", "PE3=1.0", "--analog", "PE1=2.5",
                                     "--analog", "PE2=5", "--analog", "PE4=0.5", "--analog", "PE7=3.0", "--cycles",
                                     "3000000", "--sci-out", file("sci.out")},
                                    0);
    // A step is 5 V / 256, a code's transitions half a step from it: 3.0 V is code 154.
    const nlohmann::json lcd = device(j, "lcd16x2");
    EXPECT_EQ(lcd["lines"], nlohmann::json::array({"255 128 255 051 ", "026 000 000 154 "}));
    // The $80 after each home comes within home's 1.52 ms: lost, the home has put the address at 0.
    EXPECT_GT(lcd["ignored"].get<int>(), 0);
}

// qslnet_addac_max512 on a bare chip (the program's BOTBoard has nothing else): each pass converts PE0, shows the code on the PORTC LEDs and
// sends it to DAC A of the MAX512 (SPCR $5C, CS on PD5) as control byte $31 and data byte. PE0
// goes from 1.0 V to 4.0 V at cycle 200000; at the stop DAC A and the LEDs hold 4.0 V's code.
TEST_F(DevicePrograms, AnSpiDacFollowsTheAnalogInput) {
    const std::string program = rewritten("qslnet_addac_max512", "addac.asm", true, "addac");
    const nlohmann::json j = report({program, "--board", "bare", "--start", "B600", "--device", "max512@spi:cs=PD5", "--stimulus",
                                     file("ramp.stim", "0 PE0 1.0\n200000 PE0 4.0\n"), "--cycles", "400000",
                                     "--io-screen", (mains / "addac.def").string(), "--io-png", file("io.png"),
                                     "--sci-out", file("sci.out")},
                                    0);
    const nlohmann::json dac = device(j, "max512");
    EXPECT_EQ(dac["dac"], nlohmann::json::array({205, 0, 0}));  // 4.0 V of 5 V, to the nearest step
    EXPECT_EQ(dac["control"], "31");
    EXPECT_EQ(j["pins"]["PORTC"], "CD");
    // Before the change each word carried 1.0 V's code, $33.
    ASSERT_GE(j["spi"].size(), 2u);
    EXPECT_EQ(j["spi"][0]["mosi"], "31");
    EXPECT_EQ(j["spi"][1]["mosi"], "33");
    // PE0's slider at 4.00 V, the LEDs of $CD, DAC A's gauge at 4 V of its 5, B and C at 0.
    graphics::test::expect_png_file_golden("devprog_addac", (dir_ / "io.png").string());
}

// microbotica_spi_master on the CT6811-style board, as published (S-records loaded through the
// bootstrap loader into internal RAM, the loader's SCI set-up left for the program): MAESTRO
// sends each character the SCI receives out on the SPI as master (SPCR $50, E/2); its frames,
// clocked by an outside master into ESCLAVO (an SPI slave, SPCR $43), come out of ESCLAVO's SCI.
TEST_F(DevicePrograms, AnSpiMasterAndItsSlaveCarryTheSerialText) {
    const fs::path folder = others / "microbotica_spi_master";
    const nlohmann::json master =
        report({(folder / "maestro.s19").string(), "--board", "ct6811", "--sci-in", file("in.txt", "SPI!"),
                "--cycles", "900000", "--sci-out", file("master.out")},
               0);
    ASSERT_EQ(master["spi"].size(), 4u);
    const char* sent[] = {"53", "50", "49", "21"};
    std::string script = "# the master's frames, from cycle 700000 on (the slave is loaded by then)\n";
    const int64_t first = master["spi"][0]["start"].get<int64_t>();
    for (int i = 0; i < 4; ++i) {
        const nlohmann::json& f = master["spi"][i];
        EXPECT_EQ(f["mosi"], sent[i]);
        EXPECT_EQ(f["chip"], "master");
        EXPECT_EQ(f["end"].get<int64_t>() - f["start"].get<int64_t>(), 16);  // E/2: 2 E-cycles a bit
        script += "@" + std::to_string(700'000 + f["start"].get<int64_t>() - first) + ":" + f["mosi"].get<std::string>() + "\n";
    }
    const nlohmann::json slave =
        report({(folder / "esclavo.s19").string(), "--board", "ct6811", "--device",
                "script@spi:file=" + file("master.txt", script), "--cycles", "800000", "--sci-out", file("slave.out")},
               0);
    // The loader echoes the 256 bytes it loads; then the slave's echo of the SPI.
    const std::string sci = slurp(dir_ / "slave.out");
    ASSERT_EQ(sci.size(), 256u + 4u);
    EXPECT_EQ(sci.substr(256), "SPI!");
    ASSERT_EQ(slave["spi"].size(), 4u);
    EXPECT_EQ(slave["spi"][3]["chip"], "slave");
}

// schaefer_spi2lcd_595, the module as first published (its framework include stood in for, see
// programs/spi2lcd_framework.inc), on its board (programs/spi2lcd.board: expanded mode with
// memory at $7000): the SPI (SPCR $58) shifts each nibble into a 74HC595 latched by PA4, whose
// QA-QD drive the LCD's DB4-DB7, QE its RS and QF its E. The module's test prints its four
// lines on a 20x4 LCD.
TEST_F(DevicePrograms, AShiftRegisterDrivesAFourBitLcd) {
    const std::string folder = "schaefer_spi2lcd_595/original_133d2113f3cbec47d8819c86997ba90c2395ad20";
    rewritten(folder, "spi2lcd.asm", false, "s2l");
    file("811e2.inc", slurp(mains / "spi2lcd_framework.inc"));
    const std::string program = copied(mains / "spi2lcd_main.asm");
    const nlohmann::json j = report({program, "--board", (mains / "spi2lcd.board").string(), "--start", "7F00",
                                     "--until", "done", "--io-screen",
                                     (mains / "spi2lcd.def").string(), "--io-png", file("io.png"), "--sci-out",
                                     file("sci.out")},
                                    0);
    EXPECT_EQ(device(j, "lcd20x4")["lines"], nlohmann::json::array({"HELLO WORLD         ", "HAVE A NICE DAY     ",
                                                                     "LINE THREE          ", "LINE FOUR           "}));
    // Three bytes a nibble (E high, E low, E high): the last one left E (QF) high.
    EXPECT_EQ(device(j, "hc595")["outputs"].get<std::string>().size(), 2u);
    EXPECT_EQ(std::stoi(device(j, "hc595")["outputs"].get<std::string>(), nullptr, 16) & 0x20, 0x20);
    EXPECT_EQ(j["spi_frames"].get<int>() % 3, 0);
    // The four rows on the glass, the underline cursor after the last (display control $0E), and
    // the latch's outputs: QB, QE and QF lit.
    graphics::test::expect_png_file_golden("devprog_spi2lcd", (dir_ / "io.png").string());
}

// ktkoffroth_keypad_portg under BUFFALO on the EVB, with user RAM at $C000-$DFFF and a port chip
// at $2200 (DDR $2202) on the expanded bus: the program drives lines 0-3 low in turn and reads
// the keys on lines 4-7 (pulled up, low when pressed) into its key table, then prints through
// BUFFALO's OUTSTRG and OUTA. Key 6 (line 1 and line 6) is held from the start: its entry reads
// $FF and every other $FE. The program prints every entry that is not zero, and as published
// its EORA #$FF leaves $FE for a key up, so it prints all sixteen keys each pass, in table order.
TEST_F(DevicePrograms, AKeypadOnAnExternalPortUnderBuffalo) {
    if (!fs::exists(fs::path(KORVU_BINARY_DIR) / "buffalo/buf34.s19")) GTEST_SKIP() << "no BUFFALO image";
    file("keypad.asm", slurp(others / "ktkoffroth_keypad_portg/keypad.asm"));
    const std::string program = copied(mains / "portg_main.asm");
    const std::string chat = file("g.chat", "expect 2000000 Logical Operation\nwait 10000\nsend \\r\n"
                                            "expect 2000000 \\x00>\nsend G D000\\r\n"
                                            "expect 2000000 Type a character: \nwait 1500000\n");
    const nlohmann::json j =
        report({program, "--board", "evb", "--mode", "expanded", "--map", "C000-DFFF=ram", "--device",
                "keypad4x4@2200:ddr=2202,rows=0-3,cols=4-7,pull=up", "--stimulus", file("k.stim", "0 KEY 6 DOWN\n"),
                "--sci-script", chat, "--expect-mem", "C017=FE,FE,FE,FE,FE,FE,FF,FE,FE,FE,FE,FE,FE,FE,FE,FE",
                "--sci-out", file("sci.out")},
               0);
    EXPECT_EQ(device(j, "keypad4x4")["outputs"], "40");
    const std::string sci = slurp(dir_ / "sci.out");
    const std::string prompt = "Type a character: ";
    std::string printed;
    for (std::size_t at = sci.find(prompt); at != std::string::npos && at + prompt.size() < sci.size();
         at = sci.find(prompt, at + 1))
        printed += sci[at + prompt.size()];
    ASSERT_GE(printed.size(), 16u) << sci;
    EXPECT_EQ(printed.substr(0, 16), "048C159D26AE37BF");
}

// The two published sources (AS11 syntax: LDA/STA spellings, "BRCLR SPSR,X $80 WaitFlag" with
// blanks between its operands) assemble under korvu-as to the S-records published with them.
TEST_F(DevicePrograms, TheSpiMasterAndSlaveSourcesAssembleToTheirPublishedSRecords) {
    for (const char* name : {"maestro", "esclavo"}) {
        SCOPED_TRACE(name);
        const fs::path folder = others / "microbotica_spi_master";
        const assembler::SourceResult r = assembler::assemble_file((folder / (std::string(name) + ".asm")).string());
        ASSERT_TRUE(r.ok()) << (r.diagnostics.empty() ? "" : r.diagnostics[0].format());
        const std::string ours = file(std::string(name) + ".s19", assembler::srecords(r.image, r.start.value_or(0)));
        const S19Image made(ours, 0), published((folder / (std::string(name) + ".s19")).string(), 0);
        EXPECT_EQ(made.loaded, published.loaded);
        EXPECT_EQ(made.mem, published.mem);
    }
}

// The KEY lines of a stimulus need a keypad with that key.
TEST_F(DevicePrograms, KeyLinesWithoutTheirKeypadAreRefused) {
    const std::string stim = file("keys.stim", "100 KEY 4 DOWN\n");
    struct Row {
        std::vector<std::string> devices;
        std::string error;
    };
    const Row rows[] = {
        {{}, "korvu-run: " + stim + ": KEY lines need a keypad (a board with one, or --device keypad4x4@pins:rows=PINS,cols=PINS)\n"},
        {{"--device", "keypad2x2@pins:rows=PD2-PD3,cols=PE0-PE1"},
         "korvu-run: " + stim + ": the keypad2x2 has no key 4 (0 to 3)\n"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {hello, "--exact", "--stimulus", stim, "--steps", "10"};
        args.insert(args.end(), row.devices.begin(), row.devices.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.code, 2) << row.error;
        EXPECT_EQ(r.err, row.error);
    }
}

}  // namespace
}  // namespace korvu::test
