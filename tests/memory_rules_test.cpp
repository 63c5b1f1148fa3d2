// The on-chip register rules of mm, the INIT relocation, the EEPROM placement by CONFIG,
// allocation and the watch hook, each asserted with the machine's exact message texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using test::Messages;
using test::RecordingHost;
using Call = RecordingHost::Call;

// Arrange-and-check goes through poke and peek, which sidestep the program's write rules, while
// the access under test goes through mm, whose third argument picks the operation: 0 reads, 1
// writes. Keeping the two apart lets a case preset a read-only register and then show what a
// program access does to it.
class MemoryRules : public test::MachineFixture {
protected:
    // An access by the simulated program: no bypass flag.
    void write(uint16_t loc, uint8_t v) { m.mm(loc, v, 1); }
    int read(uint16_t loc) { return m.mm(loc, 0, 0); }
    // The supervisor flag is raised for this one access and lowered again, because while it stays
    // up later writes would skip the read-only rules.
    int supervisor_read(uint16_t loc) {
        m.supervisor = true;
        int v = m.mm(loc, 0, 0);
        m.supervisor = false;
        return v;
    }

};

// The result is before AND NOT written: $24 with $04 written leaves $20. Writing a 1 to a flag
// that is already clear does not set it, as $01 with $80 written stays $01.
TEST_F(MemoryRules, TflgOneClearsOnlyTheFlagsWrittenAsOne) {
    struct Case { uint8_t before, written, after; };
    const Case cases[] = {
        {0x81, 0x80, 0x01}, {0x01, 0x80, 0x01}, {0xFF, 0x0F, 0xF0},
        {0xAA, 0x00, 0xAA}, {0xFF, 0xFF, 0x00}, {0x24, 0x04, 0x20},
    };
    for (const Case& c : cases) {
        m.poke(r(reg::TFLG1), c.before);
        write(r(reg::TFLG1), c.written);
        EXPECT_EQ(m.peek(r(reg::TFLG1)), c.after) << std::hex << int(c.before) << " " << int(c.written);
    }
    EXPECT_EQ(host.messages(), Messages{});
}

// The cases fix an order of checks. Past 64 cycles a change of the low two bits is refused as
// late; after that an earlier write refuses the new one; otherwise the byte is stored. The written
// mark is set just by a write stored within the first 64 cycles.
TEST_F(MemoryRules, Tmsk2WriteRules) {
    const char* once = "TMSK2 can only be written once, write ignored";
    const char* late = "TMSK2 is R/O after 64 cycles, write ignored";
    struct Case {
        int64_t cycles;
        bool written_before;
        uint8_t before, value;
        bool stored;
        const char* message;  // nullptr: none
        bool written_after;
    };
    // Past cycle 64, $01 to $C1 keeps the low bits at 01 and is stored, while $00 to $02 changes
    // them and is late. With an earlier write, $02 to $82 passes the late check but then fails the
    // write-once check.
    const Case cases[] = {
        {10, false, 0x00, 0x03, true, nullptr, true},
        {64, false, 0x00, 0x83, true, nullptr, true},            // "at most 64" still counts
        {20, true, 0x00, 0x80, false, once, true},
        {0, true, 0x00, 0x01, false, once, true},
        {100, false, 0x01, 0xC1, true, nullptr, false},          // PR1-PR0 kept: stored
        {65, false, 0x00, 0x02, false, late, false},
        {100, true, 0x00, 0x03, false, late, true},              // the 64-cycle rule comes first
        {100, true, 0x02, 0x82, false, once, true},
        {(int64_t(1) << 32) + 10, false, 0x00, 0x01, false, late, false},  // no 32-bit wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cycles " << c.cycles << " value " << int(c.value));
        host.clear();
        m.cycles = c.cycles;
        m.TMSK2_written = c.written_before;
        m.poke(r(reg::TMSK2), c.before);
        write(r(reg::TMSK2), c.value);
        // The values here leave bits 2 and 3 clear, so the comparison holds even when the register
        // is read through its $F3 mask.
        EXPECT_EQ(m.peek(r(reg::TMSK2)), c.stored ? c.value : c.before);
        EXPECT_EQ(host.status_messages(), c.message ? Messages{c.message} : Messages{});
        EXPECT_EQ(m.TMSK2_written, c.written_after);
    }
}

// Here the first write has to set the written mark by itself, where the table above presets it.
// Both writes fall within 64 cycles, so the refusal can come from the write-once rule alone.
TEST_F(MemoryRules, Tmsk2FirstWriteThenSecondIsRefused) {
    m.cycles = 10;
    write(r(reg::TMSK2), 0x80);
    m.cycles = 20;
    write(r(reg::TMSK2), 0x40);
    EXPECT_EQ(m.peek(r(reg::TMSK2)), 0x80);
    EXPECT_EQ(host.messages(), Messages{"TMSK2 can only be written once, write ignored"});
}

// Preloading $FF makes the result equal to the mask itself, so a read mode that skipped the mask
// would show $FF.
TEST_F(MemoryRules, ReadMasksOfTmsk2AndTflg2ApplyInEveryMode) {
    m.poke(r(reg::TMSK2), 0xFF);
    m.poke(r(reg::TFLG2), 0xFF);
    EXPECT_EQ(read(r(reg::TMSK2)), 0xF3);
    EXPECT_EQ(read(r(reg::TFLG2)), 0xF0);
    EXPECT_EQ(supervisor_read(r(reg::TMSK2)), 0xF3);
    EXPECT_EQ(supervisor_read(r(reg::TFLG2)), 0xF0);

    // The register map reads in supervisor mode: masks still apply, CFORC gives no message.
    m.poke(r(reg::CFORC), 0x28);
    // The pages are joined into one list so that the checks below do not depend on which page a
    // register is shown on.
    std::vector<std::string> all;
    for (const auto& page : m.reg_map_pages()) all.insert(all.end(), page.begin(), page.end());
    auto has = [&](const std::string& line) {
        for (const std::string& l : all)
            if (l.find(line) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("TMSK2   <F3> ---------> 11110011"));
    EXPECT_TRUE(has("TFLG2   <F0> ---------> 11110000"));
    EXPECT_TRUE(has("CFORC   <28> ---------> 00101000"));
    // Nothing in this test writes TOC1, so its $FFFF is what the fixture's power-on left there. It
    // also covers the layout of a 16-bit register, printed as two groups of eight bits.
    EXPECT_TRUE(has("TOC1    <FFFF> 11111111 11111111"));
    EXPECT_EQ(host.messages(), Messages{});
    // Building the map must put the flag back, or the program accesses that follow would run with
    // supervisor rights.
    EXPECT_FALSE(m.supervisor);
}

TEST_F(MemoryRules, CforcIsWriteOnlyForTheProgram) {
    m.poke(r(reg::CFORC), 0x28);
    EXPECT_EQ(read(r(reg::CFORC)), 0);
    EXPECT_EQ(host.status_messages(), Messages{"CFORC is a write only register, reads not allowed"});
    host.clear();
    // The earlier read returned 0 without touching the stored byte: $28 is still there for the
    // supervisor, and this time no message is raised.
    EXPECT_EQ(supervisor_read(r(reg::CFORC)), 0x28);
    EXPECT_EQ(host.messages(), Messages{});
}

// Offsets $0E to $15 are refused, and the writable neighbours $0D and $16 pin both ends of that
// range.
TEST_F(MemoryRules, ReadOnlyTimerRegistersRefuseProgramWritesOnly) {
    struct Case { uint16_t offset; const char* message; };
    const Case cases[] = {
        {0x0E, "TCNT is a R/O register, write ignored"},
        {0x0F, "TCNT is a R/O register, write ignored"},
        {0x10, "Input capture registers are R/O, write ignored"},
        {0x11, "Input capture registers are R/O, write ignored"},
        {0x12, "Input capture registers are R/O, write ignored"},
        {0x13, "Input capture registers are R/O, write ignored"},
        {0x14, "Input capture registers are R/O, write ignored"},
        {0x15, "Input capture registers are R/O, write ignored"},
        {0x16, nullptr},  // TOC1 is writable
        {0x0D, nullptr},  // OC1D
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        host.clear();
        m.poke(r(c.offset), 0x00);
        write(r(c.offset), 0x5A);
        EXPECT_EQ(m.peek(r(c.offset)), c.message ? 0x00 : 0x5A);
        EXPECT_EQ(host.messages(), c.message ? Messages{c.message} : Messages{});

        // The simulator's own writes bypass the rule.
        for (bool* flag : {&m.restore, &m.supervisor}) {
            host.clear();
            m.poke(r(c.offset), 0x00);
            *flag = true;
            // Each flag is raised alone, so either one must be enough to lift the rule. The byte
            // was put back to $00 first, so a $A5 found afterwards can come from this write alone.
            write(r(c.offset), 0xA5);
            *flag = false;
            EXPECT_EQ(m.peek(r(c.offset)), 0xA5);
            EXPECT_EQ(host.messages(), Messages{});
        }
    }
}

// The low four bits of the written byte index the vector table: $A5 stores $05 and selects $FFF4.
// The $A in the upper half must not reach the register.
TEST_F(MemoryRules, HprioSelectsThePromotedSourceOnlyWithTheIBitSet) {
    const uint16_t select[16] = {0xFFDE, 0xFFDC, 0xFFDA, 0xFFD8, 0xFFD6, 0xFFF4, 0xFFF2, 0xFFF0,
                                 0xFFEE, 0xFFEC, 0xFFEA, 0xFFE8, 0xFFE6, 0xFFE4, 0xFFE2, 0xFFE0};
    for (uint8_t psel = 0; psel < 16; ++psel) {
        SCOPED_TRACE(int(psel));
        host.clear();
        m.cc = ccr::I;
        // Cleared for each round, so that a vector left by the previous selection cannot pass for
        // the new one.
        m.high_priority_interrupt = 0;
        m.poke(r(reg::HPRIO), 0x00);
        write(r(reg::HPRIO), uint8_t(0xA0 | psel));
        EXPECT_EQ(m.peek(r(reg::HPRIO)), psel);
        EXPECT_EQ(m.high_priority_interrupt, select[psel]);
        EXPECT_EQ(host.messages(), Messages{});
    }

    host.clear();
    m.cc = 0x00;
    // The preset pair agrees with the table, where selection 3 is $FFD8. Had the write of $A5 gone
    // through, it would have left $05 and $FFF4, so both checks would notice.
    m.poke(r(reg::HPRIO), 0x03);
    m.high_priority_interrupt = 0xFFD8;
    write(r(reg::HPRIO), 0xA5);
    EXPECT_EQ(m.peek(r(reg::HPRIO)), 0x03);
    EXPECT_EQ(m.high_priority_interrupt, 0xFFD8);
    EXPECT_EQ(host.status_messages(), Messages{"The I-bit is disabled, write to HPRIO ignored"});
}

TEST_F(MemoryRules, ConfigPlacesTheEeprom) {
    struct Case { uint8_t config; bool present; uint16_t base, top; };
    // From base to top the block is 512 bytes at $B600 ($B7FF - $B600 + 1 = $200) and 2048 bytes
    // at $F800. Base and top are not checked when the EEPROM is absent.
    const Case accepted[] = {
        {0x0C, false, 0, 0}, {0x0D, true, 0xB600, 0xB7FF},
        {0x0F, true, 0xB600, 0xB7FF}, {0xFF, true, 0xF800, 0xFFFF},
        // NOCOP clear (the watchdog on): EEON places the EEPROM as for $0F and $0D.
        {0x08, false, 0, 0}, {0x09, true, 0xB600, 0xB7FF}, {0x0B, true, 0xB600, 0xB7FF},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(int(c.config));
        ASSERT_TRUE(m.place_eeprom(c.config));
        EXPECT_EQ(m.eep_present, c.present);
        if (c.present) {
            EXPECT_EQ(m.eep_base, c.base);
            EXPECT_EQ(m.eep_top, c.top);
        }
        // The probes sit on both sides of the edges of the two possible blocks. $0000 is also the
        // address that follows $FFFF when a 16-bit address wraps.
        for (uint16_t probe : {uint16_t(0x0000), uint16_t(0xB5FF), uint16_t(0xB600), uint16_t(0xB7FF),
                               uint16_t(0xB800), uint16_t(0xF7FF), uint16_t(0xF800), uint16_t(0xFFFF)}) {
            bool eeprom = c.present && probe >= c.base && probe <= c.top;
            EXPECT_EQ(m.in_eeprom(probe), eeprom) << std::hex << probe;
            // A program write into the EEPROM only latches (with EELAT set); anywhere else it
            // is stored.
            m.eeprom_info = {};
            // The latch was emptied just before, because an entry left by the previous probe would
            // make occupied true even for a plain store.
            m.poke(r(reg::PPROG), 0x02);
            m.poke(probe, 0x11);
            write(probe, 0x22);
            m.poke(r(reg::PPROG), 0x00);
            EXPECT_EQ(m.peek(probe), eeprom ? 0x11 : 0x22) << std::hex << probe;
            EXPECT_EQ(m.eeprom_info.occupied, eeprom) << std::hex << probe;
        }
    }
    // $0E and $FE differ from the accepted $0F and $FF in bit 0 alone, so clearing that bit does
    // not always give a valid setting, although $0C and $08 are accepted.
    for (uint8_t bad : {0x00, 0x0A, 0x0E, 0x10, 0x1F, 0xF0, 0xFE})
        EXPECT_FALSE(m.place_eeprom(bad)) << int(bad);
}

TEST_F(MemoryRules, EepromWritesLatchAndASecondWriteReplacesTheLatch) {
    m.poke(0xB7FF, 0xFF);
    m.poke(0xB700, 0xFF);
    // With EELAT clear the EEPROM is read-only: the write is ignored, nothing latched or said.
    write(0xB7FF, 0xB6);
    EXPECT_EQ(m.peek(0xB7FF), 0xFF);
    EXPECT_FALSE(m.eeprom_info.occupied);
    EXPECT_EQ(host.messages(), Messages{});

    m.poke(r(reg::PPROG), 0x02);  // EELAT
    write(0xB7FF, 0xB6);
    EXPECT_EQ(m.peek(0xB7FF), 0xFF);
    EXPECT_TRUE(m.eeprom_info.occupied);
    EXPECT_EQ(m.eeprom_info.loc, 0xB7FF);
    EXPECT_EQ(m.eeprom_info.value, 0xB6);
    EXPECT_EQ(host.messages(), Messages{});

    // A second write with the latch still occupied raises a warning but is not dropped: address
    // and value are both replaced, and the EEPROM bytes stay $FF.
    write(0xB700, 0x12);
    EXPECT_EQ(host.panels(PanelKind::warning), Messages{"EEPROM location not ready for programming"});
    EXPECT_EQ(m.eeprom_info.loc, 0xB700);
    EXPECT_EQ(m.eeprom_info.value, 0x12);
    EXPECT_EQ(m.peek(0xB700), 0xFF);

    // Writing a memory image stores straight into the EEPROM.
    host.clear();
    // EELAT is still set and the latch still occupied here, so the restore flag has to override
    // both: the byte is stored at once and the latch keeps $B700.
    m.restore = true;
    write(0xB650, 0x5A);
    m.restore = false;
    EXPECT_EQ(m.peek(0xB650), 0x5A);
    EXPECT_EQ(m.eeprom_info.loc, 0xB700);
    EXPECT_EQ(host.messages(), Messages{});
}

// Executes LDAA #value; STAA $103D (or STD) from $E000 at the given cycle count.
class InitRelocation : public MemoryRules {
protected:
    void run_store(int64_t cycles, bool sixteen_bit, uint8_t value) {
        // Both sequences put value at $103D. STD stores the high byte first, so its $00 goes to
        // $103E.
        const uint8_t staa[] = {0x86, value, 0xB7, 0x10, 0x3D};
        const uint8_t std_[] = {0xCC, value, 0x00, 0xFD, 0x10, 0x3D};
        const uint8_t* code = sixteen_bit ? std_ : staa;
        std::size_t n = sixteen_bit ? sizeof std_ : sizeof staa;
        for (std::size_t i = 0; i < n; ++i) m.poke(uint16_t(0xE000 + i), code[i]);
        m.pc = 0xE000;
        m.step();
        // The count is set between the two steps, so the load's own cycles do not matter and the
        // store starts at exactly the requested count.
        m.cycles = cycles;
        m.step();
        // The length is 5 bytes for STAA and 6 for STD, so this pc shows that the load and the
        // store both ran. A failed ASSERT here leaves just this helper, and the calling test goes
        // on.
        ASSERT_EQ(m.pc, 0xE000 + n);
    }
};

TEST_F(InitRelocation, ConfigCheckMovesRegistersAndRam) {
    struct Case { int64_t cycles; uint8_t value; uint16_t reg_base, ram_base; bool refused; };
    // The high digit of the value places RAM and the low digit the registers, in steps of $1000:
    // $23 gives RAM $2000 and registers $3000. Cycle 64 is still accepted and 65 is not. The last
    // count would look like 30 if it were cut to 32 bits.
    const Case cases[] = {
        {30, 0x23, 0x3000, 0x2000, false},
        {64, 0x23, 0x3000, 0x2000, false},
        {0, 0x01, 0x1000, 0x0000, false},
        {10, 0xF0, 0x0000, 0xF000, false},
        {65, 0x23, 0x1000, 0x0000, true},
        {70, 0x23, 0x1000, 0x0000, true},
        {(int64_t(1) << 32) + 30, 0x23, 0x1000, 0x0000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        host.clear();
        // An accepted case moves both bases, so they are put back before the next one; a refused
        // case must then leave exactly these values.
        m.reg_base = 0x1000;
        m.ram_base = 0x0000;
        m.cycles = c.cycles;
        m.config_check(0x103D, c.value);
        EXPECT_EQ(m.reg_base, c.reg_base);
        EXPECT_EQ(m.ram_base, c.ram_base);
        if (c.refused) {
            EXPECT_EQ(host.status_messages(),
                      Messages{"Error: The CONFIG register cannot be written to after 64 clock "
                               "cycles\nPress <RETURN> to continue"});
            EXPECT_EQ(host.count(Call::bloop), 1u);
            EXPECT_EQ(host.count(Call::wait_key), 1u);
        } else {
            EXPECT_EQ(host.messages(), Messages{});
        }
    }
    // Only INIT is watched.
    m.reg_base = 0x1000;
    m.cycles = 0;
    m.config_check(0x103C, 0x23);
    EXPECT_EQ(m.reg_base, 0x1000);
}

// This goes through a real STAA, and then shows that the register rules are tied to reg_base:
// $100E takes a byte like plain memory, while $300E is now refused as TCNT.
TEST_F(InitRelocation, StaaRelocatesAndTheRulesFollowTheBlock) {
    run_store(30, false, 0x23);
    EXPECT_EQ(m.reg_base, 0x3000);
    EXPECT_EQ(m.ram_base, 0x2000);
    host.clear();
    write(0x100E, 0x77);  // plain memory now
    EXPECT_EQ(m.peek(0x100E), 0x77);
    write(0x300E, 0x77);
    EXPECT_EQ(host.status_messages(), Messages{"TCNT is a R/O register, write ignored"});
}

// The refusal covers the relocation and not the store: $103D still receives $23, and the user is
// asked for a key once.
TEST_F(InitRelocation, StaaAfterSixtyFourCyclesOnlyStores) {
    run_store(70, false, 0x23);
    EXPECT_EQ(m.reg_base, 0x1000);
    EXPECT_EQ(m.peek(0x103D), 0x23);
    EXPECT_EQ(host.count(Call::wait_key), 1u);
}

// Cycle 30 is inside the window in which STAA would relocate, so the unchanged bases come from the
// width of the store and not from its timing.
TEST_F(InitRelocation, SixteenBitStoresDoNotRelocate) {
    run_store(30, true, 0x23);
    EXPECT_EQ(m.reg_base, 0x1000);
    EXPECT_EQ(m.ram_base, 0x0000);
}

TEST_F(MemoryRules, AllocationFillsEveryByteAndReleaseEndsIt) {
    // A separate machine is needed because the fixture's own already has its memory. Operation 2
    // of mm allocates it and operation 3 releases it.
    RecordingHost h;
    Machine fresh(h);
    EXPECT_FALSE(fresh.allocated());
    EXPECT_EQ(fresh.mm(0, 0, 2), 0);
    EXPECT_TRUE(fresh.allocated());
    EXPECT_EQ(fresh.init, 1);
    // TMSK2 and TFLG2 read through their masks ($41 & $F3, $41 & $F0).
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        int expected = a == 0x1024 ? 0x41 : a == 0x1025 ? 0x40 : 0x41;
        // FAIL ends the test at the first wrong byte, where an EXPECT could report up to 65536 of
        // them.
        if (fresh.peek(uint16_t(a)) != expected) FAIL() << "byte " << a << " not $41";
    }
    EXPECT_EQ(h.panels(PanelKind::fatal), Messages{});
    EXPECT_EQ(fresh.mm(0, 0, 3), 0);
    EXPECT_FALSE(fresh.allocated());
    EXPECT_EQ(h.count(Call::memory_released), 1u);
}

TEST_F(MemoryRules, FatalErrors) {
    // 4 is not an operation mm knows. It raises a fatal panel through the host, yet the call still
    // returns 0, so the return value alone does not reveal the error.
    EXPECT_EQ(m.mm(0, 0, 4), 0);
    EXPECT_EQ(host.panels(PanelKind::fatal), Messages{"Error: Memory manager failure"});

    RecordingHost h;
    Machine fresh(h);
    // No allocation was made on this machine, so even a plain read ends in the fatal panel.
    fresh.mm(0x1234, 0, 0);
    EXPECT_EQ(h.panels(PanelKind::fatal), Messages{"Memory initialization failure (READ)"});
}

TEST_F(MemoryRules, WatchedWritesRedrawOnlyWhileTheWindowIsOpen) {
    // -1 marks a free slot; the slots are wider than 16 bits, so it cannot be mistaken for the
    // address $FFFF.
    for (int32_t w : m.watchpoints) EXPECT_EQ(w, -1);
    m.watchpoints[5] = 0x0040;
    m.watchpoints[27] = 0x1016;

    // Stores through mm and through the machine's own write are both tried, since each has to
    // trigger the redraw by itself. The counts below are running totals, as the host is not
    // cleared in between.
    write(0x0040, 1);
    m.write(0x0040, 2);
    EXPECT_EQ(host.count(Call::watch_upd), 0u);

    m.set_watch_window_open(true);
    write(0x0040, 3);
    EXPECT_EQ(host.count(Call::watch_upd), 1u);
    m.write(0x0040, 4);  // the CPU's own store path
    EXPECT_EQ(host.count(Call::watch_upd), 2u);
    m.write(0x1016, 5);  // a register, last slot
    EXPECT_EQ(host.count(Call::watch_upd), 3u);
    m.write(0x0041, 6);
    write(0x0041, 6);
    EXPECT_EQ(host.count(Call::watch_upd), 3u);
    // A refused write stores nothing and redraws nothing.
    m.watchpoints[0] = 0x100E;
    write(0x100E, 7);
    EXPECT_EQ(host.count(Call::watch_upd), 3u);

    m.set_watch_window_open(false);
    m.write(0x0040, 8);
    EXPECT_EQ(host.count(Call::watch_upd), 3u);
    // Closing the window stops the redraw but not the store.
    EXPECT_EQ(m.peek(0x0040), 8);
}

}  // namespace
}  // namespace korvu
