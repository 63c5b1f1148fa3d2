// The wiring of parts to a machine: who hears which pins, the SPI bus and the bus ranges.
#include "memory/wiring.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "cpu/machine.h"

namespace korvu {

// Puts itself at the head of the machine's chain and remembers the wiring it displaces in
// `outer_`. Taking the levels now means that the first pins_moved reports only what changed since.
// The machine must outlive this object, as the destructor uses it.
Wiring::Wiring(Machine& m) : m_(m), outer_(m.wiring) {
    m_.wiring = this;
    told_ = levels_now();
    m_.wiring_changed();
}

Wiring::~Wiring() {
    if (m_.wiring != this) {
        // Not the one the machine hears (made over, and gone first or last in any order): out of
        // the chain of the ones it stands in for.
        for (Wiring* w = m_.wiring; w; w = w->outer_)
            if (w->outer_ == this) w->outer_ = outer_;
        return;
    }
    m_.wiring = outer_;
    m_.wiring_changed();
    if (outer_) outer_->pins_moved(m_.cycles);  // what moved meanwhile
}

// A part connected in several ways is listed once, so it acts and resets once. Only its address is
// kept: it must stay alive until disconnect or the end of the wiring. The order of adding is the
// order in which parts act.
void Wiring::add(Part& part) {
    if (std::find(parts_.begin(), parts_.end(), &part) == parts_.end()) parts_.push_back(&part);
    m_.wiring_changed();  // its due time counts from now on
}

void Wiring::connect_pins(Part& part, Port port, uint8_t mask) {
    add(part);
    pin_listeners_.push_back({&part, PinId::bit, port, mask});
}

// Port A and mask 0 are fillers; pins_moved looks at the kind alone for these listeners.
void Wiring::connect_interrupt_pin(Part& part, PinId::Kind pin) {
    add(part);
    pin_listeners_.push_back({&part, pin, Port::A, 0});
}

void Wiring::connect_spi(Part& part) {
    add(part);
    spi_parts_.push_back(&part);
}

void Wiring::connect_bus(Part& part, uint16_t first, uint16_t last) {
    bus_ranges_.push_back({&part, first, last});
    mark_pages();
    add(part);  // leaves the claimed pages off the fast path
}

void Wiring::watch_bus(Part& part, uint16_t first, uint16_t last) {
    watched_.push_back({&part, first, last});
    mark_pages();
    add(part);
}

// Rebuilds both tables from the lists, so a page shared by two parts stays marked when one leaves.
// A range $1800-$19FF marks pages $18 and $19. Marks are coarse; bus_read, bus_write and stored
// compare exact addresses.
void Wiring::mark_pages() {
    for (auto [ranges, pages] : {std::pair{&bus_ranges_, bus_pages_}, std::pair{&watched_, watch_pages_}}) {
        std::fill(pages, pages + 256, false);
        for (const BusRange& r : *ranges)
            for (unsigned page = r.first >> 8; page <= unsigned(r.last >> 8); ++page) pages[page] = true;
    }
}

void Wiring::disconnect(Part& part) {
    auto drop = [&part](auto& list, auto of) { std::erase_if(list, [&](const auto& x) { return of(x) == &part; }); };
    drop(parts_, [](Part* p) { return p; });
    drop(spi_parts_, [](Part* p) { return p; });
    drop(pin_listeners_, [](const PinListener& l) { return l.part; });
    drop(bus_ranges_, [](const BusRange& r) { return r.part; });
    drop(watched_, [](const BusRange& r) { return r.part; });
    // Entries go whether the part listens or is listened to; otherwise outputs_moved would still
    // ask a removed source for its outputs.
    std::erase_if(output_listeners_, [&part](const OutputListener& l) { return l.part == &part || l.source == &part; });
    mark_pages();
    m_.wiring_changed();  // its pages back on the fast path
}

void Wiring::connect_clock(Part& part) { add(part); }

// Records the source's present outputs, so the part hears of later changes only, not of the state
// at connection.
void Wiring::connect_outputs(Part& part, const Part& source) {
    add(part);
    output_listeners_.push_back({&part, &source, source.outputs()});
}

void Wiring::outputs_moved(int64_t cycle) {
    for (OutputListener& l : output_listeners_) {
        const uint32_t now = l.source->outputs();
        if (now == l.told) continue;
        const uint32_t before = l.told;
        // Updated before the call, so that if the part's reaction leads back here, the same change
        // is not told twice.
        l.told = now;
        l.part->outputs_changed(*l.source, before, cycle);
    }
}

Part* Wiring::find(const std::string& name) const {
    for (Part* p : parts_)
        if (p->name() == name) return p;
    return nullptr;
}

void Wiring::drive(const PinId& pin, bool level) { m_.set_pin(pin, level ? 1.0 : 0.0); }

Wiring::Levels Wiring::levels_now() const {
    Levels l;
    for (int p = 0; p < port_count; ++p) l.port[p] = m_.port_levels(Port(p));
    // A pin held low until the CPU takes its request (korvu-run --irq-at) is low meanwhile.
    l.irq = m_.irq_pin && !m_.irq_held;
    l.xirq = m_.xirq_pin && !m_.xirq_held;
    return l;
}

void Wiring::pins_moved(int64_t cycle) {
    if (pin_listeners_.empty()) return;
    const Levels now = levels_now();
    const Levels before = told_;
    told_ = now;  // first, so that a listener driving a pin in turn is told against these
    for (const PinListener& l : pin_listeners_) {
        if (l.kind == PinId::bit) {
            // Port levels going from $05 to $06 under mask $FF give $03: the listener hears bit 0
            // go low, then bit 1 go high. Clearing the lowest set bit each time ends the loop.
            unsigned changed = unsigned((before.port[int(l.port)] ^ now.port[int(l.port)]) & l.mask);
            for (; changed != 0; changed &= changed - 1) {  // the changed pins, lowest first
                const uint8_t bit = uint8_t(std::countr_zero(changed));
                l.part->pin_changed(PinId{PinId::bit, l.port, bit}, now.port[int(l.port)] >> bit & 1, cycle);
            }
        } else {
            const bool was = l.kind == PinId::irq ? before.irq : before.xirq;
            const bool is = l.kind == PinId::irq ? now.irq : now.xirq;
            if (was != is) l.part->pin_changed(PinId{l.kind, Port::A, 0}, is, cycle);
        }
    }
    // Comes after all pin listeners, as their reactions may have moved outputs that other parts
    // follow.
    outputs_moved(cycle);
}

void Wiring::wave(const PinWave& w) {
    for (const PinListener& l : pin_listeners_)
        if (l.kind == PinId::bit && l.port == w.pin.port && (l.mask >> w.pin.n & 1)) l.part->pin_wave(w);
}

// Answers are ANDed, as if any part could pull the line low: $F0 and $3C give $30. Parts that
// return false are left out, and with no answer the byte stays $FF.
void Wiring::spi(SpiFrame& frame) {
    uint8_t miso = 0xFF;
    for (Part* p : spi_parts_) {
        uint8_t answer = 0xFF;
        if (p->spi_transfer(frame, answer)) miso &= answer;
    }
    frame.miso = miso;
    // `miso` must be set first, because every SPI part, answering or not, is handed the finished
    // frame here.
    spi_ended(frame);
}

void Wiring::spi_ended(const SpiFrame& frame) {
    for (Part* p : spi_parts_) p->spi_ended(frame);
    outputs_moved(frame.end());
}

uint8_t Wiring::master_transfer(uint8_t mosi, int64_t bit_cycles) { return m_.spi_slave_transfer(mosi, bit_cycles); }

// The first range in connection order whose part answers wins. A part may decline by returning
// false, and the next overlapping one is asked.
bool Wiring::bus_read(uint16_t loc, uint8_t& value, int64_t cycle) {
    for (const BusRange& r : bus_ranges_)
        if (loc >= r.first && loc <= r.last && r.part->bus_read(loc, value, cycle)) return true;
    return false;
}

// Unlike a read, a write reaches every range that covers the address, and outputs are compared
// only once all of them have seen it.
bool Wiring::bus_write(uint16_t loc, uint8_t value, int64_t cycle) {
    bool any = false;
    for (const BusRange& r : bus_ranges_)
        if (loc >= r.first && loc <= r.last) {
            r.part->bus_write(loc, value, cycle);
            any = true;
        }
    if (any) outputs_moved(cycle);
    return any;
}

void Wiring::stored(uint16_t loc, uint8_t value, int64_t cycle) {
    for (const BusRange& r : watched_)
        if (loc >= r.first && loc <= r.last) r.part->byte_stored(loc, value, cycle);
}

// INT64_MAX, with no parts or none waiting, lies beyond any instruction's end, so
// cycle_compute_slow does not stop for it.
int64_t Wiring::due() const {
    int64_t due = INT64_MAX;
    for (const Part* p : parts_) due = std::min(due, p->due());
    return due;
}

void Wiring::act(int64_t cycle) {
    // A part acting may drive pins and lead back here; the nested call returns at once, so no part
    // is entered again halfway through.
    if (acting_) return;
    acting_ = true;
    for (Part* p : parts_)
        if (p->due() <= cycle) p->act(*this, cycle);
    outputs_moved(cycle);
    acting_ = false;
}

void Wiring::reset() {
    for (Part* p : parts_) p->reset();
    // Done after all parts are reset, so the jump to their initial outputs is not reported as a
    // change.
    for (OutputListener& l : output_listeners_) l.told = l.source->outputs();  // all start afresh
    m_.wiring_changed();
}

}  // namespace korvu
