// The parallel I/O of the chip-exact mode against the MC68HC11 reference manual (M68HC11RM),
// its section on parallel I/O, each row citing the part it checks: PIOC's bits, the STRA and
// STRB strobes, PORTCL, the simple strobe mode and the full input and output handshakes, STAF's
// interrupt on the IRQ vector and port C's wired-or outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

constexpr uint8_t STAF = 0x80, STAI = 0x40, CWOM = 0x20, HNDS = 0x10, OIN = 0x08, PLS = 0x04, EGA = 0x02,
                  INVB = 0x01;

class ParallelIo : public test::MachineFixture {
protected:
    ParallelIo() {
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(100);
        m.cc = 0x00;
        m.sp = 0x01FF;
        host.clear();
    }
    uint8_t pioc() { return m.peek(r(reg::PIOC)); }
    // Reads PIOC then PORTCL as a program does to clear STAF.
    void clear_by_reading() {
        program_load(r(reg::PIOC));
        program_load(r(reg::PORTCL));
    }
};

TEST_F(ParallelIo, AnActiveStraEdgeLatchesPortCAndSetsStaf) {
    // M68HC11RM, parallel I/O, simple strobed input: the edge EGA selects (rising when set,
    // falling when clear) latches port C's pins in PORTCL and sets STAF; the other edge does
    // nothing. PIOC comes out of reset as $03 (EGA, INVB).
    EXPECT_EQ(pioc(), EGA | INVB);
    struct Row {
        uint8_t pioc;
        bool from, to;
        bool latched;
    };
    for (Row row : {Row{EGA, false, true, true}, Row{EGA, true, false, false}, Row{0, true, false, true},
                    Row{0, false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << int(row.pioc) << " " << row.from << "->" << row.to);
        m.pwr_reset();
        m.set_cycles(100);
        m.set_stra_pin(row.from);
        program_store(r(reg::PIOC), row.pioc);
        m.set_pin(PinId{PinId::byte, Port::C}, 0x5C);
        m.set_stra_pin(row.to);
        EXPECT_EQ(m.peek(r(reg::PORTCL)), row.latched ? 0x5C : 0x00);
        EXPECT_EQ(bool(pioc() & STAF), row.latched);
    }
}

TEST_F(ParallelIo, StafClearsOnlyByReadingPiocThenPortcl) {
    // M68HC11RM, parallel I/O, PIOC's STAF: a read of PIOC with STAF set, then a read of PORTCL,
    // clears it; a PORTCL read alone does not, and a write of PIOC cannot touch STAF.
    m.set_stra_pin(true);
    ASSERT_TRUE(pioc() & STAF);
    program_load(r(reg::PORTCL));
    EXPECT_TRUE(pioc() & STAF) << "PORTCL alone";
    program_store(r(reg::PIOC), EGA | INVB);
    EXPECT_TRUE(pioc() & STAF) << "a write of 0 to STAF";
    clear_by_reading();
    EXPECT_FALSE(pioc() & STAF);
    // A read of PIOC made before the edge does not count for the flag the edge sets.
    m.set_stra_pin(false);
    program_load(r(reg::PIOC));
    m.set_stra_pin(true);
    program_load(r(reg::PORTCL));
    EXPECT_TRUE(pioc() & STAF);
}

TEST_F(ParallelIo, StafWithStaiRequestsTheIrqInterrupt) {
    // M68HC11RM, parallel I/O, STAI: STAF with STAI set asks for an interrupt through the IRQ
    // vector ($FFF2), masked by I; the handler's clearing ends the request.
    poke16(0xFFF2, 0xF000);
    code(0xF000, {0xB6, 0x10, 0x02, 0xB6, 0x10, 0x05, 0x3B});  // LDAA PIOC, LDAA PORTCL, RTI
    code(0xE000, {0x01, 0x0E, 0x01, 0x01});  // NOP, CLI, NOP, NOP
    program_store(r(reg::PIOC), STAI | EGA | INVB);
    m.pc = 0xE000;
    m.cc = 0x10;  // I set: the request waits
    m.set_stra_pin(true);
    m.step();
    m.step();  // CLI
    m.step();  // the instruction after CLI runs first
    EXPECT_EQ(m.pc, 0xE003);
    m.step();
    EXPECT_EQ(m.text.kind, InsnText::entry);
    EXPECT_EQ(m.text.entered, 0xFFF2);
    for (int i = 0; i < 3; ++i) m.step();
    EXPECT_FALSE(pioc() & STAF);
    EXPECT_EQ(m.pc, 0xE003) << "back from the handler";
    m.step();
    EXPECT_EQ(m.pc, 0xE004) << "and no second entry";
}

TEST_F(ParallelIo, StrbFollowsTheModeAndInvb) {
    // M68HC11RM, parallel I/O: simple strobed output (a write to PORTB pulses STRB for two
    // E-cycles), full input handshake (STRB "ready": interlocked while STAF is clear, pulsed once
    // STAF is cleared), full output handshake (STRB "data ready" from a PORTCL write until STRA
    // acknowledges, or a pulse); INVB set makes STRB active high.
    struct Row {
        const char* what;
        uint8_t pioc;
        bool before;       // STRB's level before the step
        bool after_step;   // right after the step (in its two cycles)
        bool later;        // once the cycles have passed (the step's next instruction done)
    };
    const Row rows[] = {
        {"simple strobe, active high: a PORTB write", EGA | INVB, false, true, false},
        {"simple strobe, active low: a PORTB write", EGA, true, false, true},
        {"output handshake, interlocked: a PORTCL write", HNDS | OIN | EGA | INVB, false, true, true},
        {"output handshake, pulsed: a PORTCL write", HNDS | OIN | PLS | EGA | INVB, false, true, false},
        {"input handshake, interlocked: ready", HNDS | EGA | INVB, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m.pwr_reset();
        m.set_cycles(100);
        program_store(r(reg::PIOC), row.pioc);
        EXPECT_EQ(m.strb_pin(), row.before);
        const bool output_handshake = (row.pioc & (HNDS | OIN)) == (HNDS | OIN);
        program_store(r(output_handshake ? reg::PORTCL : reg::PORTB), 0xA5);
        EXPECT_EQ(m.strb_pin(), row.after_step);
        code(0x0200, {0x01, 0x01});
        m.pc = 0x0200;
        m.step();
        m.step();
        EXPECT_EQ(m.strb_pin(), row.later);
        if (output_handshake) {
            EXPECT_EQ(m.peek(r(reg::PORTC)), 0xA5) << "PORTCL drives port C";
        }
    }
}

TEST_F(ParallelIo, TheHandshakesAcknowledgeAndBecomeReadyAgain) {
    // M68HC11RM, parallel I/O, full input handshake: STRA's edge latches port C and drops
    // "ready"; clearing STAF raises it again (interlocked) or pulses it (pulsed). Full output
    // handshake: STRA's edge acknowledges the data (STRB inactive, STAF set); reading PIOC then
    // writing PORTCL clears STAF and sends the next byte.
    program_store(r(reg::PIOC), HNDS | EGA | INVB);
    m.set_pin(PinId{PinId::byte, Port::C}, 0x3C);
    m.set_stra_pin(true);
    EXPECT_FALSE(m.strb_pin());
    EXPECT_EQ(m.peek(r(reg::PORTCL)), 0x3C);
    clear_by_reading();
    EXPECT_TRUE(m.strb_pin());

    program_store(r(reg::PIOC), HNDS | PLS | EGA | INVB);
    m.set_stra_pin(false);
    m.set_stra_pin(true);
    EXPECT_FALSE(m.strb_pin());
    clear_by_reading();
    EXPECT_TRUE(m.strb_pin()) << "the pulse";
    m.set_cycles(m.cycles + 10);
    EXPECT_FALSE(m.strb_pin()) << "after it";

    m.pwr_reset();
    m.set_cycles(100);
    m.set_stra_pin(false);
    program_store(r(reg::DDRC), 0xFF);
    program_store(r(reg::PIOC), HNDS | OIN | EGA | INVB);
    program_store(r(reg::PORTCL), 0x11);
    EXPECT_TRUE(m.strb_pin());
    EXPECT_EQ(m.port_levels(Port::C), 0x11);
    m.set_stra_pin(true);
    EXPECT_FALSE(m.strb_pin());
    EXPECT_TRUE(pioc() & STAF);
    program_load(r(reg::PIOC));
    program_store(r(reg::PORTCL), 0x22);
    EXPECT_FALSE(pioc() & STAF);
    EXPECT_TRUE(m.strb_pin());
    EXPECT_EQ(m.port_levels(Port::C), 0x22);
}

TEST_F(ParallelIo, TheOutputHandshakesThreeStateVariantDrivesPortCWhileStraIsActive) {
    // Port C's pins with DDRC $F0, the latch $A5, the world pulling every pin to $3C: a pin the
    // chip drives shows the latch, one it leaves high-impedance the world's level.
    constexpr uint8_t latch = 0xA5, world = 0x3C, follows_ddrc = 0xAC, driven = latch;
    struct Row {
        const char* cite;
        uint8_t pioc;
        uint8_t ddrc;
        bool stra;
        uint8_t levels;
    };
    const Row rows[] = {
        {"M68HC11RM, parallel I/O, three-state variant of the output handshake: EGA clear, STRA "
         "high is the active level and drives every pin",
         HNDS | OIN, 0xF0, true, driven},
        {"same: STRA low is inactive, the pins follow DDRC", HNDS | OIN, 0xF0, false, follows_ddrc},
        {"same, EGA set: STRA low is the active level", HNDS | OIN | EGA, 0xF0, false, driven},
        {"same, EGA set: STRA high is inactive", HNDS | OIN | EGA, 0xF0, true, follows_ddrc},
        {"same, pulsed (PLS): the variant does not depend on PLS", HNDS | OIN | PLS, 0xF0, true, driven},
        {"same: a pin DDRC makes an output is driven whatever STRA does", HNDS | OIN, 0xFF, false, driven},
        {"M68HC11RM, parallel I/O, full input handshake: port C follows DDRC", HNDS, 0xF0, true, follows_ddrc},
        {"M68HC11RM, parallel I/O, simple strobed mode: OIN is ignored, port C follows DDRC", OIN, 0xF0, true,
         follows_ddrc},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cite);
        m.pwr_reset();
        m.set_cycles(100);
        m.set_stra_pin(row.stra);
        program_store(r(reg::DDRC), row.ddrc);
        program_store(r(reg::PIOC), row.pioc);
        program_store(r(reg::PORTC), latch);
        m.set_pin(PinId{PinId::byte, Port::C}, world);
        EXPECT_EQ(m.port_levels(Port::C), row.levels);
        EXPECT_EQ(program_load(r(reg::PORTC)), row.levels) << "what the program reads";
    }
}

TEST_F(ParallelIo, CwomMakesPortCWiredOr) {
    // M68HC11RM, parallel I/O, PIOC's CWOM: port C's outputs are open-drain, so an output at 1
    // that the world pulls low reads low; without CWOM the output's level wins.
    program_store(r(reg::DDRC), 0xFF);
    program_store(r(reg::PORTC), 0xFF);
    m.set_pin(PinId{PinId::byte, Port::C}, 0x0F);  // the world pulls the high half low
    EXPECT_EQ(program_load(r(reg::PORTC)), 0xFF);
    program_store(r(reg::PIOC), CWOM | EGA | INVB);
    EXPECT_EQ(program_load(r(reg::PORTC)), 0x0F);
    EXPECT_EQ(m.port_levels(Port::C), 0x0F);
}

TEST(ParallelIoPins, StraAndStrbAreNamedAndOnlyStraTakesALevel) {
    PinId pin;
    ASSERT_TRUE(parse_pin_name("stra", false, pin));
    EXPECT_EQ(pin.kind, PinId::stra);
    EXPECT_EQ(pin_name(pin), "STRA");
    PinChange c;
    std::string why;
    EXPECT_TRUE(parse_pin_assignment("STRA=1", false, c, why)) << why;
    EXPECT_FALSE(parse_pin_assignment("STRB=1", false, c, why));
    std::vector<PinChange> changes;
    EXPECT_FALSE(parse_stimulus("10 STRA 1\n", changes, why));
    EXPECT_EQ(why, "line 1: STRA needs the chip-exact mode");
    EXPECT_TRUE(parse_stimulus("10 STRA 1\n", changes, why, true));
}

}  // namespace
}  // namespace korvu
