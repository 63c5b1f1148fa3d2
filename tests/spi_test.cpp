// The serial peripheral interface in the chip-exact mode against the MC68HC11 reference manual
// (M68HC11RM, chapter 8, and chapter 6 for port D): the transfer's length at each rate, the
// flags and their clearing sequences, the interrupt, mode fault, the slave side, the waves on
// the pins, and which peripheral owns each pin of port D.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "memory/wiring.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

constexpr uint8_t SPIE = 0x80, SPE = 0x40, DWOM = 0x20, MSTR = 0x10, CPOL = 0x08, CPHA = 0x04;
constexpr uint8_t SPIF = 0x80, WCOL = 0x40, MODF = 0x10;

// Every frame on the bus, answering with `answer` (counting up from it) when it drives MISO.
struct Recorder : Part {
    std::string name() const override { return "recorder"; }
    bool spi_transfer(const SpiFrame&, uint8_t& miso) override {
        miso = answer++;
        return drives;
    }
    void spi_ended(const SpiFrame& f) override { frames.push_back(f); }
    void pin_wave(const PinWave& w) override { waves.push_back(w); }
    std::vector<SpiFrame> frames;
    std::vector<PinWave> waves;
    uint8_t answer = 0x30;
    bool drives = true;
};

// An exact-mode chip after reset, the cycle count past the protection window, its program at
// $E000 and the stack at $01FF; DDRD makes MISO, MOSI and SCK outputs, as a program using the
// SPI sets them (PD5, SS, stays an input: the mode-fault detector).
struct Chip {
    Chip() {
        m.mm(0, 0, 2);
        m.place_eeprom(0x0F);
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(100);
        m.pc = 0xE000;
        m.sp = 0x01FF;
        m.poke(r(reg::DDRD), 0x1C);
    }
    uint16_t r(uint16_t offset) const { return uint16_t(m.reg_base + offset); }
    void code(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    }
    void poke16(uint16_t loc, uint16_t v) {
        m.poke(loc, uint8_t(v >> 8));
        m.poke(uint16_t(loc + 1), uint8_t(v));
    }
    uint8_t reg(uint16_t offset) { return m.peek(r(offset)); }
    // A program's access of a register (the rules apply, as for an instruction's).
    void put(uint16_t offset, uint8_t v) { m.write(r(offset), v); }
    uint8_t get(uint16_t offset) { return m.read(r(offset)); }
    // Writes SPDR with STAA $102A at $E000, NOPs after it, and runs to the end of the store:
    // returns the cycle at which the store ended.
    int64_t store_spdr(uint8_t byte) {
        code(0xE000, {0x86, byte, 0xB7, 0x10, 0x2A});
        for (uint16_t a = 0xE005; a < 0xE400; ++a) m.poke(a, 0x01);
        m.pc = 0xE000;
        m.run(2, [](uint16_t) { return false; });
        return m.cycles;
    }
    // Runs NOPs until SPIF is set; the cycle count then.
    int64_t until_spif() {
        m.run(2000, [this](uint16_t) { return (m.peek(r(reg::SPSR)) & SPIF) != 0; });
        return m.cycles;
    }
    void nops(int n) { m.run(uint64_t(n), [](uint16_t) { return false; }); }

    test::RecordingHost host;
    Machine m{host};
};

class Spi : public ::testing::Test, public Chip {};

// RM 8.5.1 (SPR1:SPR0) and 8.1: a master's transfer is eight bit times at E/2, E/4, E/16, E/32,
// from the end of the write of SPDR; SPIF is set with the last bit.
TEST_F(Spi, ATransferTakesEightBitTimesAtTheRateSprSelects) {
    struct Row {
        uint8_t spr;
        int64_t cycles;
    };
    for (const Row& row : {Row{0, 16}, Row{1, 32}, Row{2, 128}, Row{3, 256}}) {
        SCOPED_TRACE(row.spr);
        put(reg::SPCR, uint8_t(SPE | MSTR | row.spr));
        const int64_t written = store_spdr(0x5A);
        EXPECT_EQ(until_spif() - written, row.cycles);
        get(reg::SPSR);
        get(reg::SPDR);  // clears SPIF for the next row
        ASSERT_EQ(reg(reg::SPSR), 0x00);
    }
}

// The flags and their clearing sequences, each row a rule of the manual.
TEST_F(Spi, FlagsAndTheirClearingSequences) {
    struct Row {
        const char* rule;
        std::function<void(Chip&)> act;
        uint8_t spsr, spcr, spdr;
    };
    const Row rows[] = {
        {"RM 8.5.2 SPIF: set at the end of a transfer, the byte received in SPDR",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR);
             t.store_spdr(0x11);
             t.until_spif();
         },
         SPIF, SPE | MSTR, 0xFF},  // nothing on the bus: MISO stays high
        {"RM 8.5.2 SPIF: cleared by a read of SPSR with SPIF set, then an access of SPDR",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR);
             t.store_spdr(0x11);
             t.until_spif();
             t.get(reg::SPSR);
             t.get(reg::SPDR);
         },
         0x00, SPE | MSTR, 0xFF},
        {"RM 8.5.2 SPIF: an access of SPDR without the read of SPSR first leaves it set",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR);
             t.store_spdr(0x11);
             t.until_spif();
             t.get(reg::SPDR);
         },
         SPIF, SPE | MSTR, 0xFF},
        {"RM 8.4.2 WCOL: a write of SPDR while a byte shifts sets WCOL; the byte goes on undisturbed",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR | 0x03);
             t.store_spdr(0x11);
             t.put(reg::SPDR, 0x22);
             t.until_spif();
         },
         SPIF | WCOL, SPE | MSTR | 0x03, 0xFF},
        {"RM 8.4.2 WCOL: cleared by a read of SPSR with WCOL set, then an access of SPDR",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR | 0x03);
             t.store_spdr(0x11);
             t.put(reg::SPDR, 0x22);
             t.get(reg::SPSR);
             t.get(reg::SPDR);
         },
         0x00, SPE | MSTR | 0x03, 0x00},
        {"RM 8.4.1 MODF: SS driven low in master mode (DDRD5 clear): MODF, SPE and MSTR cleared",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR | SPIE);
             t.m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
         },
         MODF, SPIE, 0x00},
        {"RM 8.4.1 MODF: SS already low when master mode is chosen",
         [](Chip& t) {
             t.m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
             t.put(reg::SPCR, SPE | MSTR);
         },
         MODF, 0x00, 0x00},
        {"RM 8.3.4 SS: with DDRD5 set, PD5 is a general output and SS low is no fault",
         [](Chip& t) {
             t.put(reg::DDRD, 0x20);
             t.put(reg::SPCR, SPE | MSTR);
             t.m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
         },
         0x00, SPE | MSTR, 0x00},
        {"RM 8.4.1 MODF: cleared by a read of SPSR with MODF set, then a write of SPCR",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR);
             t.m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
             t.get(reg::SPSR);
             t.put(reg::SPCR, SPE);
         },
         0x00, SPE, 0x00},
        {"RM 8.4.1 MODF: a write of SPCR without the read of SPSR first leaves it set",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR);
             t.m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
             t.put(reg::SPCR, SPE);
         },
         MODF, SPE, 0x00},
        {"RM 8.5.2: SPSR is read-only",
         [](Chip& t) { t.put(reg::SPSR, 0xFF); },
         0x00, CPHA, 0x00},
        {"RM 8.5.1 SPE: clearing SPE abandons the byte shifting; no SPIF follows",
         [](Chip& t) {
             t.put(reg::SPCR, SPE | MSTR | 0x03);
             t.store_spdr(0x11);
             t.put(reg::SPCR, MSTR | 0x03);
             t.nops(200);
         },
         0x00, MSTR | 0x03, 0x00},
        {"RM 8.5.3 SPDR: a write with SPE clear starts nothing",
         [](Chip& t) {
             t.put(reg::SPCR, MSTR);
             t.store_spdr(0x11);
             t.nops(20);
         },
         0x00, MSTR, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        Chip t;
        row.act(t);
        EXPECT_EQ(t.reg(reg::SPSR), row.spsr);
        EXPECT_EQ(t.reg(reg::SPCR), row.spcr);
        EXPECT_EQ(t.reg(reg::SPDR), row.spdr);
    }
}

// RM 8.4.1: a mode fault lets go of the bus: the SPI pins' DDRD bits are cleared too.
TEST_F(Spi, AModeFaultClearsTheDataDirectionOfTheSpiPins) {
    put(reg::DDRD, 0x1B);  // PD0, PD1, PD3, PD4 out; PD5 in
    put(reg::SPCR, SPE | MSTR);
    m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
    EXPECT_EQ(reg(reg::DDRD), 0x03);
}

// RM 8.5.2 and 5.6: SPIF or MODF with SPIE requests the interrupt at $FFD8 (below the pulse
// accumulator's, above the SCI's); reading SPSR and SPDR in the handler ends the request.
TEST_F(Spi, SpifAndModfRequestTheSpiInterrupt) {
    poke16(0xFFD8, 0xF100);
    // The handler: LDAA $1029; LDAA $102A; RTI
    code(0xF100, {0xB6, 0x10, 0x29, 0xB6, 0x10, 0x2A, 0x3B});
    m.cc = 0x00;
    put(reg::SPCR, SPIE | SPE | MSTR);
    store_spdr(0x42);
    m.run(100, [](uint16_t pc) { return pc == 0xF100; });
    ASSERT_EQ(m.pc, 0xF100);
    m.run(3, [](uint16_t) { return false; });
    EXPECT_EQ(reg(reg::SPSR), 0x00);
    EXPECT_LT(m.pc, 0xE400);  // back in the NOPs, not entered again
    // MODF: the fault itself is the request, though SPE is now clear.
    m.cc = 0x00;
    m.set_pin(PinId{PinId::bit, Port::D, 5}, 0);
    ASSERT_EQ(reg(reg::SPSR), MODF);
    EXPECT_EQ(m.pending_vector(), 0xFFD8);
}

// RM 8.4 (overrun): a byte that comes in while SPIF is still set is lost; the read buffer
// keeps the first.
TEST_F(Spi, AByteReceivedWhileSpifIsSetIsLost) {
    Wiring w(m);
    Recorder rec;
    w.connect_spi(rec);
    put(reg::SPCR, SPE | MSTR);
    store_spdr(0x01);
    until_spif();
    put(reg::SPDR, 0x02);  // no read of SPSR first: SPIF stays
    nops(20);
    ASSERT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(reg(reg::SPDR), 0x30);
    EXPECT_EQ(rec.frames[1].miso, 0x31);
}

// RM 8.1 and 8.2: the master shifts SPDR out on MOSI and takes MISO in, the parts see the
// frame with its timing and format; SCK, MOSI and MISO go through their waves.
TEST_F(Spi, TheBusCarriesTheFrameAndThePinsItsWaves) {
    Wiring w(m);
    Recorder rec;
    w.connect_spi(rec);
    w.connect_pins(rec, Port::D, 0x1C);
    put(reg::SPCR, SPE | MSTR | CPOL | 0x01);  // CPHA clear, E/4
    const int64_t written = store_spdr(0xA6);
    until_spif();
    ASSERT_EQ(rec.frames.size(), 1u);
    const SpiFrame& f = rec.frames[0];
    EXPECT_EQ(f.mosi, 0xA6);
    EXPECT_EQ(f.miso, 0x30);
    EXPECT_TRUE(f.cpol);
    EXPECT_FALSE(f.cpha);
    EXPECT_TRUE(f.chip_master);
    EXPECT_EQ(f.start, written);
    EXPECT_EQ(f.bit_cycles, 4);
    EXPECT_EQ(reg(reg::SPDR), 0x30);
    ASSERT_EQ(rec.waves.size(), 3u);
    const PinWave& sck = rec.waves[0];
    EXPECT_EQ(pin_name(sck.pin), "PD4");
    EXPECT_EQ(sck.period, 2);
    EXPECT_EQ(sck.count, 17);
    // CPOL set: idle high; CPHA clear: each bit time's first half idle, its second active (low).
    for (int i = 0; i < 17; ++i) EXPECT_EQ(sck.level_at(i), i == 16 || i % 2 == 0) << i;
    const PinWave& mosi = rec.waves[1];
    EXPECT_EQ(pin_name(mosi.pin), "PD3");
    std::string bits;
    for (int i = 0; i < mosi.count; ++i) bits += char('0' + mosi.level_at(i));
    EXPECT_EQ(bits, "10100110");
    EXPECT_EQ(pin_name(rec.waves[2].pin), "PD2");
    // MOSI keeps the last bit's level after the frame.
    EXPECT_EQ(m.port_levels(Port::D) >> 3 & 1, 0);
}

// RM 8.2 (CPHA set): SCK leaves its idle level at the start of each bit time.
TEST_F(Spi, WithCphaSetSckMovesAtTheStartOfEachBitTime) {
    Wiring w(m);
    Recorder rec;
    w.connect_pins(rec, Port::D, 0x10);
    put(reg::SPCR, SPE | MSTR | CPHA);
    store_spdr(0x00);
    until_spif();
    ASSERT_EQ(rec.waves.size(), 1u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(rec.waves[0].level_at(i), i < 16 && i % 2 == 0) << i;
}

// RM 8.1 (slave): an outside master clocks a byte in while SS is low; the chip shifts out what
// the program wrote to SPDR; SPIF eight of the master's bit times on.
TEST_F(Spi, AsASlaveTheChipIsClockedByAnOutsideMaster) {
    Wiring w(m);
    Recorder rec;
    w.connect_spi(rec);
    put(reg::SPCR, SPE);  // slave
    put(reg::SPDR, 0xC3);
    EXPECT_EQ(reg(reg::SPSR), 0x00);  // a slave's write starts nothing
    EXPECT_EQ(w.master_transfer(0x77, 4), 0xFF) << "not selected: SS high";
    w.drive(PinId{PinId::bit, Port::D, 5}, false);
    EXPECT_EQ(m.port_levels(Port::D) & 0x04, 0x04) << "selected: MISO driven with the first bit";
    EXPECT_EQ(w.master_transfer(0x77, 4), 0xC3);
    EXPECT_EQ(w.master_transfer(0x78, 4), 0xFF) << "busy";
    put(reg::SPDR, 0x11);
    EXPECT_EQ(reg(reg::SPSR), WCOL) << "a write while clocked collides";
    nops(16);
    EXPECT_EQ(reg(reg::SPSR) & SPIF, SPIF);
    EXPECT_EQ(reg(reg::SPDR), 0x77);
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_FALSE(rec.frames[0].chip_master);
    EXPECT_EQ(rec.frames[0].miso, 0xC3);
}

// RM 8.3 and 6 (port D): the SPI's outputs drive their pins only where DDRD makes them outputs;
// a pin left an input keeps the level it has, so the other end shifts in eight equal bits, and
// a master's SCK that is no output clocks no part. PORTD's latch holds $00, the world drives
// no pin but SS.
TEST_F(Spi, TheSpisOutputsReachTheBusOnlyWhereDdrdMakesThemOutputs) {
    struct Row {
        const char* rule;
        bool master;
        uint8_t ddrd;
        std::size_t frames;  // the parts heard
        uint8_t mosi, miso;  // of the frame (the chip's SPDR gets what came in)
    };
    const Row rows[] = {
        {"master, MOSI and SCK outputs: the byte goes out", true, 0x18, 1, 0xA6, 0x30},
        {"master, MOSI an input: the parts shift in its level", true, 0x10, 1, 0x00, 0x30},
        {"master, SCK an input: no clock leaves the chip, SPDR takes MISO's level", true, 0x08, 0, 0, 0x00},
        {"slave, MISO an output: the chip's byte goes out", false, 0x04, 1, 0x77, 0xA6},
        {"slave, MISO an input: the master shifts in its level", false, 0x00, 1, 0x77, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        Chip t;
        Wiring w(t.m);
        Recorder rec;
        w.connect_spi(rec);
        t.put(reg::DDRD, row.ddrd);
        if (row.master) {
            t.put(reg::SPCR, SPE | MSTR);
            t.store_spdr(0xA6);
        } else {
            t.put(reg::SPCR, SPE);
            t.put(reg::SPDR, 0xA6);
            w.drive(PinId{PinId::bit, Port::D, 5}, false);
            EXPECT_EQ(w.master_transfer(0x77, 2), row.miso) << "what the outside master shifted in";
            for (uint16_t a = 0xE000; a < 0xE040; ++a) t.m.poke(a, 0x01);
        }
        t.until_spif();
        EXPECT_TRUE(t.reg(reg::SPSR) & SPIF);
        ASSERT_EQ(rec.frames.size(), row.frames);
        if (row.frames) {
            EXPECT_EQ(rec.frames[0].mosi, row.mosi);
            EXPECT_EQ(rec.frames[0].miso, row.miso);
        }
        EXPECT_EQ(t.reg(reg::SPDR), row.master ? row.miso : row.mosi);
    }
}

// In the classic mode the three registers are the plain bytes they always were.
TEST_F(Spi, TheClassicModeKeepsPlainRegisters) {
    m.set_mode(ExecMode::classic);
    m.pwr_reset();
    put(reg::SPCR, SPE | MSTR);
    put(reg::SPDR, 0x5A);
    put(reg::SPSR, 0x80);
    nops(50);
    EXPECT_EQ(reg(reg::SPDR), 0x5A);
    EXPECT_EQ(reg(reg::SPSR), 0x80);
}

// RM 6 (port D) and 8.3: who drives each pin of port D, as its level shows. Rows: SPCR, SCCR2,
// DDRD, PORTD's latch, the pins the world drives and their levels, the levels expected.
TEST(PortD, EachPinShowsWhoDrivesIt) {
    struct Row {
        const char* rule;
        uint8_t spcr, sccr2, ddrd, latch, driven, world, levels;
    };
    constexpr uint8_t TE = 0x08, RE = 0x04;
    const Row rows[] = {
        {"RM 6: an output pin shows its latch, an input the level driven on it",
         CPHA, 0, 0x0F, 0x05, 0x30, 0x20, 0x25},
        {"RM 6: an input nobody drives shows the latch",
         CPHA, 0, 0x00, 0x2A, 0x00, 0x00, 0x2A},
        {"RM 7 (TE): PD1 is TxD, marking high between frames, whatever DDRD and the latch say",
         CPHA, TE, 0x00, 0x00, 0x00, 0x00, 0x02},
        {"RM 7 (RE): PD0 is RxD, an input whatever DDRD says",
         CPHA, RE, 0x01, 0x01, 0x01, 0x00, 0x00},
        {"RM 8.3 (master): MOSI and SCK are the SPI's outputs (SCK idle at CPOL) where DDRD makes them outputs",
         SPE | MSTR | CPOL, 0, 0x18, 0x00, 0x00, 0x00, 0x18},
        {"RM 8.3 (master): with DDRD clear, MOSI and SCK are inputs the SPI does not drive",
         SPE | MSTR | CPOL, 0, 0x00, 0x10, 0x08, 0x00, 0x10},
        {"RM 8.3 (master): MISO is an input though DDRD makes it an output",
         SPE | MSTR, 0, 0x1C, 0x04, 0x04, 0x00, 0x08},
        {"RM 8.3 (slave): MISO is not driven while SS is high (an input: nobody drives it)",
         SPE, 0, 0x04, 0x04, 0x20, 0x20, 0x24},
        {"RM 8.3 (slave): MISO is driven with the first bit to go out while SS is low",
         SPE, 0, 0x04, 0x04, 0x20, 0x00, 0x00},
        {"RM 8.3 (slave): with DDRD2 clear MISO is not driven though SS is low",
         SPE, 0, 0x00, 0x04, 0x20, 0x00, 0x04},
        {"RM 8.3 (slave): SCK, MOSI and SS are inputs though DDRD makes them outputs",
         SPE, 0, 0x38, 0x38, 0x38, 0x08, 0x08},
        {"RM 8.5.1 DWOM: an output at 1 lets go of its pin, which shows the world's level",
         DWOM | CPHA, 0, 0x3F, 0x3F, 0x05, 0x04, 0x3E},
        {"RM 8.5.1 DWOM: an output at 0 pulls its pin low whatever the world drives",
         DWOM | CPHA, 0, 0x3F, 0x00, 0x3F, 0x3F, 0x00},
        {"RM 8.5.1 DWOM: without it an output drives its level over the world's",
         CPHA, 0, 0x3F, 0x3F, 0x3F, 0x00, 0x3F},
        {"RM 8.5.1 DWOM: the SPI's own outputs are open-drain too",
         DWOM | SPE | MSTR, 0, 0x18, 0x00, 0x08, 0x00, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        Chip chip;
        Machine& m = chip.m;
        m.poke(0x1028, row.spcr);
        m.poke(0x102D, row.sccr2);
        m.poke(0x1009, row.ddrd);
        m.poke(0x1008, row.latch);
        for (uint8_t bit = 0; bit < 6; ++bit)
            if (row.driven >> bit & 1) m.set_pin(PinId{PinId::bit, Port::D, bit}, row.world >> bit & 1);
        EXPECT_EQ(m.port_levels(Port::D), row.levels);
        EXPECT_EQ(m.read(0x1008), row.levels) << "a read of PORTD gives the pins' levels";
    }
}

}  // namespace
}  // namespace korvu
