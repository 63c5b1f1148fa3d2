// Parts wired to the chip: the one interface between the machine and the devices of a board
// (a shift register on the SPI, an LCD on a port, a keypad, a waveform writer).
//
// A part is told what happens on the wires it is connected to and acts through the same
// wiring; the machine knows no part, only its Wiring (Machine::wiring), and with none attached
// it pays nothing: every notification is made on a path that is slow already (a register
// write, a timer event, a pin the world drives), never in the instruction loop.
//
//   - Pins: a part connected to pins of a port hears every change of their levels (an output
//     the program or an output compare drives, an input the world drives, a pin the SPI or the
//     SCI takes over), with the cycle of the change. A part drives input pins with drive().
//   - Waves: a pin that a peripheral runs through levels by itself (the SPI's SCK, MOSI and
//     MISO during a transfer, the SCI's TxD during a frame) is told as one PinWave, so that a
//     listener sees every level without the machine stepping cycle by cycle.
//   - The SPI: each part on the bus sees every byte the bus carries (SpiFrame), and a part that
//     drives MISO answers with its byte; an outside master clocks the chip (as a slave) with
//     master_transfer().
//   - The bus: a part connected to an address range answers the reads there and sees the
//     writes; those pages leave the fast path of memory while it is connected. A part that
//     watches a range is told each byte as a write leaves it, and takes nothing.
//   - Other parts: a part wired to another's output pins hears their changes.
//   - Time: a part that acts by itself (a scripted input, an outside master) says when with
//     due(); the machine calls act() when the cycle count reaches it.
//
// A Wiring is bound to one machine for its whole life and detaches itself when it goes; the
// machine's state (copies, step back, snapshots) never includes it.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory/pins.h"

namespace korvu {

class Machine;
class Wiring;

// A pin's levels while a peripheral drives it by itself: level i (bit i of `levels`) from
// cycle start + i * period, `count` levels, the last one held after.
struct PinWave {
    PinId pin;
    int64_t start = 0;
    int64_t period = 1;
    uint32_t levels = 0;
    uint8_t count = 0;
    bool level_at(int i) const { return levels >> i & 1; }
};

// One byte time on the SPI bus.
struct SpiFrame {
    uint8_t mosi = 0xFF;       // what the master shifted out, most significant bit first
    uint8_t miso = 0xFF;       // what came back (known to listeners once the frame has ended)
    bool cpol = false;         // SCK idles high
    bool cpha = true;          // data is sampled on the second edge of each bit time
    bool mosi_before = true;   // the MOSI level before the first bit (what a part sampling on
                               // the wrong edge takes first)
    bool chip_master = true;   // false: an outside master clocked the chip as a slave
    int64_t start = 0;         // cycle of the first bit time
    int64_t bit_cycles = 2;    // E-cycles of a bit time
    int64_t end() const { return start + 8 * bit_cycles; }  // the last bit is in (SPIF)
};

class Part {
public:
    virtual ~Part() = default;
    // The part's name, as a board or a command line names it ("hc595").
    virtual std::string name() const = 0;
    // A pin it is connected to changed its level at `cycle`.
    virtual void pin_changed(const PinId& pin, bool level, int64_t cycle) {
        (void)pin, (void)level, (void)cycle;
    }
    // A pin it is connected to went through `wave` by itself.
    virtual void pin_wave(const PinWave& wave) { (void)wave; }
    // A byte went over the SPI bus (the part on it). A part that drives MISO puts its byte in
    // `miso` and returns true; several parts driving it give the AND of their bytes, none $FF.
    virtual bool spi_transfer(const SpiFrame& frame, uint8_t& miso) {
        (void)frame, (void)miso;
        return false;
    }
    // Every part on the bus hears each frame once it has ended, with the MISO byte it gave.
    virtual void spi_ended(const SpiFrame& frame) { (void)frame; }
    // A read in its address range: true with `value` when the part answers it.
    virtual bool bus_read(uint16_t loc, uint8_t& value, int64_t cycle) {
        (void)loc, (void)value, (void)cycle;
        return false;
    }
    // A write in its address range.
    virtual void bus_write(uint16_t loc, uint8_t value, int64_t cycle) { (void)loc, (void)value, (void)cycle; }
    // A write in a range it watches has left `value` stored at `loc`.
    virtual void byte_stored(uint16_t loc, uint8_t value, int64_t cycle) { (void)loc, (void)value, (void)cycle; }
    // The cycle at which the part next acts by itself; INT64_MAX: never.
    virtual int64_t due() const { return INT64_MAX; }
    // The cycle count has reached due(): the part acts through the wiring.
    virtual void act(Wiring& wiring, int64_t cycle) { (void)wiring, (void)cycle; }
    // The part's own output pins (a latch's, a driver's): how many, and their levels, bit n for
    // pin n. What an I/O screen and the SPI dialog show of it.
    virtual int output_count() const { return 0; }
    virtual uint32_t outputs() const { return 0; }
    // The outputs of a part it hears (connect_outputs) changed from `before` at `cycle`.
    virtual void outputs_changed(const Part& source, uint32_t before, int64_t cycle) {
        (void)source, (void)before, (void)cycle;
    }
    // The chip was reset (the cycle count starts again at 0).
    virtual void reset() {}
};

class Wiring {
public:
    // Attaches itself to `m` until destroyed. A machine hears one wiring: one made while another
    // is attached stands in for it (whose parts hear nothing until it goes, then the pins that
    // moved meanwhile); connect parts to the wiring already there instead (a session's).
    explicit Wiring(Machine& m);
    ~Wiring();
    Wiring(const Wiring&) = delete;
    Wiring& operator=(const Wiring&) = delete;

    // --- Connecting parts (the part outlives its connections; own() keeps one alive) ------
    // Keeps `part` for the life of the wiring and returns it.
    template <class P>
    P& own(std::unique_ptr<P> part) {
        P& p = *part;
        owned_.push_back(std::move(part));
        return p;
    }
    // Hears the changes of the pins `mask` of `port` (and the waves on them).
    void connect_pins(Part& part, Port port, uint8_t mask);
    // Hears the IRQ or XIRQ pin.
    void connect_interrupt_pin(Part& part, PinId::Kind pin);
    // On the SPI bus.
    void connect_spi(Part& part);
    // Answers reads and sees writes at first..last (both inclusive).
    void connect_bus(Part& part, uint16_t first, uint16_t last);
    // Told the bytes that writes leave at first..last (both inclusive), registers too; the
    // writes themselves go on to memory as without it.
    void watch_bus(Part& part, uint16_t first, uint16_t last);
    // Asked for due() and told of resets (every part connected any way is).
    void connect_clock(Part& part);
    // Hears the output pins of `source` (a part wired to another part, as a shift register's
    // outputs drive an LCD's inputs): told after each change the wiring sees go by.
    void connect_outputs(Part& part, const Part& source);
    // Hears nothing more, of any connection, and is heard by none (a part that goes before
    // the wiring).
    void disconnect(Part& part);
    // Every part connected any way, each once, in the order first connected.
    const std::vector<Part*>& parts() const { return parts_; }
    // The first part of that name, or nullptr.
    Part* find(const std::string& name) const;

    // --- What parts do --------------------------------------------------------------------
    // Gives an input pin (or IRQ, XIRQ) a level, as the world outside does.
    void drive(const PinId& pin, bool level);
    // An outside master clocks a byte into the chip, which must be an enabled SPI slave whose
    // SS is low; returns what the chip shifts back ($FF when it does not listen).
    uint8_t master_transfer(uint8_t mosi, int64_t bit_cycles = 2);
    Machine& machine() const { return m_; }

    // --- The machine's side ---------------------------------------------------------------
    // The pin levels may have changed (a register write, a timer event, a pin driven): tells
    // the listeners of each pin whose level differs from the last one told.
    void pins_moved(int64_t cycle);
    void wave(const PinWave& wave);
    // Carries `frame` of the chip as master over the bus: fills in frame.miso from the parts
    // that drive it, then tells every part the frame ended.
    void spi(SpiFrame& frame);
    // Tells every part on the bus that `frame` ended (the chip was the slave).
    void spi_ended(const SpiFrame& frame);
    // Whether a part answers in the page (the 256 bytes from page << 8).
    bool claims_page(unsigned page) const { return bus_pages_[page]; }
    // Whether a part watches or answers in the page: it stays off the fast path.
    bool slow_page(unsigned page) const { return bus_pages_[page] || watch_pages_[page]; }
    bool watches_page(unsigned page) const { return watch_pages_[page]; }
    // A write has left `value` at `loc` (in a page watched).
    void stored(uint16_t loc, uint8_t value, int64_t cycle);
    bool bus_read(uint16_t loc, uint8_t& value, int64_t cycle);
    bool bus_write(uint16_t loc, uint8_t value, int64_t cycle);
    // The earliest due() of the parts.
    int64_t due() const;
    // Lets the parts whose time has come act.
    void act(int64_t cycle);
    void reset();

private:
    struct PinListener {
        Part* part;
        PinId::Kind kind;  // bit (of a port), irq or xirq
        Port port;
        uint8_t mask;
    };
    struct BusRange {
        Part* part;
        uint16_t first, last;
    };
    struct OutputListener {
        Part* part;
        const Part* source;
        uint32_t told;  // the source's outputs as last told
    };
    // Tells the listeners of each part whose outputs changed since they were last told; called
    // after every notification through which a part may have changed its outputs.
    void outputs_moved(int64_t cycle);
    void add(Part& part);
    void mark_pages();
    // The levels of the ports and interrupt pins now, as last told.
    struct Levels {
        uint8_t port[port_count] = {};
        bool irq = true, xirq = true;
    };
    Levels levels_now() const;

    Machine& m_;
    Wiring* outer_;  // the wiring it stands in for
    std::vector<std::unique_ptr<Part>> owned_;
    std::vector<Part*> parts_;
    std::vector<PinListener> pin_listeners_;
    std::vector<Part*> spi_parts_;
    std::vector<BusRange> bus_ranges_, watched_;
    std::vector<OutputListener> output_listeners_;
    bool bus_pages_[256] = {};
    bool watch_pages_[256] = {};
    Levels told_;
    bool acting_ = false;  // act() is running: a part's own changes do not call it again
};

}  // namespace korvu
