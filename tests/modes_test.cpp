// The chip's modes in the chip-exact mode, against the MC68HC11 reference manual (M68HC11RM), its
// section on operating modes and on-chip memory, each row citing the part it checks: HPRIO's mode
// bits after reset and their write rules, where the vectors come from, the bootstrap ROM and its
// loader, the expanded bus with its external memory and what an unmapped read gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "loader/srecord.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

class Modes : public test::MachineFixture {
protected:
    void start(ChipMode mode, uint8_t config = 0x0F) {
        m.set_mode(ExecMode::exact);
        m.set_chip_mode(mode);
        m.place_eeprom(config);
        m.pwr_reset();
        m.set_cycles(0);
        host.clear();
    }
    void store(uint16_t loc, uint8_t v) { program_store(loc, v); }
    uint8_t load(uint16_t loc) { return program_load(loc); }
};

TEST_F(Modes, EachModeSetsHprioAndTest1AtReset) {
    // M68HC11RM, operating modes, HPRIO (RBOOT, SMOD, MDA, IRV reflect the mode pins at reset) and
    // the TEST1 register (DISR set out of reset in the special modes).
    struct Row {
        ChipMode mode;
        uint8_t hprio, test1;
        bool special, boot_rom, bus;
    };
    const Row rows[] = {
        {ChipMode::single, 0x05, 0x00, false, false, false},
        {ChipMode::expanded, 0x25, 0x00, false, false, true},
        {ChipMode::bootstrap, 0xC5, 0x08, true, true, false},
        {ChipMode::test, 0x75, 0x08, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(chip_mode_name(row.mode));
        start(row.mode);
        EXPECT_EQ(m.peek(r(reg::HPRIO)), row.hprio);
        EXPECT_EQ(m.peek(r(reg::TEST1)), row.test1);
        EXPECT_EQ(m.special_mode(), row.special);
        EXPECT_EQ(m.boot_rom_on(), row.boot_rom);
        EXPECT_EQ(m.expanded_bus(), row.bus);
        EXPECT_EQ(m.vector_address(0xFFFE), row.special ? 0xBFFE : 0xFFFE);
    }
}

TEST_F(Modes, HprioAndTest1WritesFollowTheMode) {
    // M68HC11RM, operating modes, HPRIO: RBOOT, MDA and IRV are written only in the special modes;
    // SMOD can be cleared there (leaving for a normal mode) and never set again; PSEL only while I
    // is set (interrupts, HPRIO's PSEL); TEST1 is written only in the special modes.
    struct Row {
        const char* what;
        ChipMode mode;
        uint8_t cc;
        std::vector<uint8_t> writes;
        uint8_t hprio;
    };
    const Row rows[] = {
        {"single: mode bits stay", ChipMode::single, 0x00, {0xF5}, 0x05},
        {"single: PSEL with I set", ChipMode::single, 0x10, {0x0A}, 0x0A},
        {"single: PSEL with I clear", ChipMode::single, 0x00, {0x0A}, 0x05},
        {"bootstrap: RBOOT cleared", ChipMode::bootstrap, 0x00, {0x45}, 0x45},
        {"bootstrap: SMOD cleared for good", ChipMode::bootstrap, 0x00, {0x05, 0xE5}, 0x05},
        {"test: MDA and IRV cleared", ChipMode::test, 0x00, {0x45}, 0x45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        start(row.mode);
        m.cc = row.cc;
        for (uint8_t v : row.writes) store(r(reg::HPRIO), v);
        EXPECT_EQ(m.peek(r(reg::HPRIO)), row.hprio);
    }
    start(ChipMode::single);
    store(r(reg::TEST1), 0x08);
    EXPECT_EQ(m.peek(r(reg::TEST1)), 0x00);
    start(ChipMode::test);
    store(r(reg::TEST1), 0x00);
    EXPECT_EQ(m.peek(r(reg::TEST1)), 0x00) << "DISR cleared in a special mode";
}

TEST_F(Modes, TheBootstrapRomAndItsVectors) {
    // M68HC11RM, operating modes, bootstrap mode: with RBOOT the bootstrap ROM is at $BF40-$BFFF,
    // its reset vector leads to the loader, every other vector to a three-byte pseudo-vector in RAM
    // ($00C4 for the SCI ... $00FD for the clock monitor); cleared, the memory beneath shows.
    start(ChipMode::bootstrap);
    m.poke(0xBF40, 0x12);  // beneath the ROM
    struct Row {
        uint16_t vector, target;
    };
    for (Row row : {Row{0xFFD6, 0x00C4}, Row{0xFFF2, 0x00EE}, Row{0xFFF6, 0x00F4}, Row{0xFFFC, 0x00FD},
                    Row{0xFFFE, 0xBF40}}) {
        SCOPED_TRACE(row.vector);
        EXPECT_EQ(m.read_vector(row.vector), row.target);
    }
    EXPECT_EQ(load(0xBF40), 0x8E) << "the loader's LDS";
    for (uint16_t past : {0xC000, 0xFFFF}) {  // the ROM ends at $BFFF
        m.poke(past, 0x77);
        EXPECT_EQ(m.peek(past), 0x77) << past;
    }
    store(0xBF40, 0x00);
    EXPECT_EQ(m.peek(0xBF40), 0x8E) << "a write does not reach the ROM";
    store(r(reg::HPRIO), 0x45);  // RBOOT cleared
    EXPECT_EQ(load(0xBF40), 0x12);
    EXPECT_EQ(m.read_vector(0xFFFE), 0x4141) << "the vectors still come from $BFxx while SMOD is set";
}

TEST_F(Modes, TheLoaderTakesTwoHundredFiftySixBytesAndJumpsToZero) {
    // M68HC11RM, operating modes, the bootstrap loader: the SCI at 7812 baud (BAUD $A2, E = 2 MHz),
    // $FF first, then 256 bytes into RAM from $0000, each echoed, then a jump to $0000.
    start(ChipMode::bootstrap);
    ASSERT_TRUE(load_srecord_text(m, "S10B000086079710860120FE1B\n", true).bytes);  // LDAA #7, STAA $10, LDAA #1, BRA *
    EXPECT_EQ(m.peek(0x0000), 0x41) << "the program comes over the SCI, not straight into RAM";
    ASSERT_EQ(m.boot_line.size(), 257u);
    EXPECT_EQ(m.boot_line[0], 0xFF);
    m.pc = 0xFFFE;
    m.run(10'000'000, [](uint16_t at) { return at == 0x0000; });
    ASSERT_EQ(m.pc, 0x0000);
    // 257 frames of ten bits at 256 E-cycles a bit, and the loader's own few cycles.
    EXPECT_GE(m.cycles, 257 * 2560);
    EXPECT_LT(m.cycles, 257 * 2560 + 3000);
    EXPECT_EQ(m.peek(r(reg::BAUD)), 0xA2);
    EXPECT_EQ(m.peek(r(reg::SCCR2)), 0x0C);
    EXPECT_EQ(m.peek(r(reg::SPCR)) & 0x20, 0x20) << "port D wired-or";
    m.run(3, [](uint16_t) { return false; });
    EXPECT_EQ(m.peek(0x0010), 0x07);
    // The echo: every byte but the last has gone out (the last is still being sent).
    EXPECT_EQ(host.sci_out.size(), 255u);
    EXPECT_EQ(uint8_t(host.sci_out[0]), 0x86);
    EXPECT_EQ(host.sci_out.substr(1, 5), std::string("\x07\x97\x10\x86\x01", 5));
}

TEST_F(Modes, TheExpandedBusReadsMappedMemoryAndTheFloatingLines) {
    // M68HC11RM, operating modes, expanded multiplexed mode: addresses outside the on-chip
    // resources go to the bus; with nothing there the multiplexed lines still hold the address's
    // low byte. ROMON clear ($0D) puts $D000-$FFFF on the bus too; RAM, registers and EEPROM stay
    // on the chip.
    start(ChipMode::expanded, 0x0D);
    m.set_external({{0x4000, 0x40FF, false, ""}, {0xE000, 0xFFFF, true, "rom.bin"}});
    m.poke(0xE000, 0x5A);
    struct Row {
        uint16_t loc;
        uint8_t written, read;
    };
    const Row rows[] = {
        {0x4010, 0x77, 0x77},  // external RAM
        {0x4100, 0x77, 0x00},  // unmapped: the low byte
        {0x8034, 0x77, 0x34},
        {0xE000, 0x77, 0x5A},  // external ROM keeps its byte
        {0x0050, 0x77, 0x77},  // on-chip RAM
        {0xB610, 0x77, 0xFF},  // EEPROM (erased; a plain write does not program it)
    };
    m.poke(0xB610, 0xFF);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.loc);
        store(row.loc, row.written);
        EXPECT_EQ(load(row.loc), row.read);
        EXPECT_EQ(m.memory_at(row.loc), row.loc != 0x4100 && row.loc != 0x8034);
    }
    // Single-chip mode has no bus: every address holds what was written, as ever.
    start(ChipMode::single, 0x0D);
    store(0x8034, 0x77);
    EXPECT_EQ(load(0x8034), 0x77);
}

TEST_F(Modes, AProgramLoadedWhereTheBusMapsNothingIsReported) {
    start(ChipMode::expanded, 0x0D);
    ASSERT_TRUE(load_srecord_text(m, "S1058000AABB15\n", true).bytes);
    EXPECT_EQ(host.status_messages(),
              std::vector<std::string>{"WARNING: 2 bytes from $8000 load where the expanded bus maps no memory"});
}

}  // namespace
}  // namespace korvu
