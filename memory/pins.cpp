// The input pins of ports A, C, D and E as the world drives them, what the port registers read,
// and the timer events that pin edges cause: input captures on PA0-PA2 (IC3, IC2, IC1) of the
// kind TCTL2 selects, and the pulse accumulator on PA7 (counting edges, or gating its clock).
#include <cmath>

#include "cpu/machine.h"

namespace korvu {

namespace {

constexpr uint16_t port_register[port_count] = {reg::PORTA, reg::PORTB, reg::PORTC, reg::PORTD, reg::PORTE};
constexpr uint8_t port_width[port_count] = {8, 8, 8, 6, 8};
constexpr uint8_t PAOVI = 0x20, PAII = 0x10, PAOVF = 0x20, PAIF = 0x10;

}  // namespace

// The pins of a port that read their level rather than the register: input pins with a level.
uint8_t Machine::port_inputs(Port p) const {
    if (!mem_) return 0;
    auto R = [this](uint16_t offset) { return mem_[uint16_t(reg_base + offset)]; };
    uint8_t inputs = 0;
    switch (p) {
        case Port::A: inputs = uint8_t(0x07 | ((R(reg::PACTL) & pins::DDRA7) ? 0 : 0x80)); break;
        case Port::B: inputs = 0; break;
        case Port::C: inputs = strobe_drives_port_c() ? 0 : uint8_t(~R(reg::DDRC)); break;
        case Port::D: inputs = uint8_t(~R(reg::DDRD) & 0x3F); break;
        case Port::E: inputs = 0xFF; break;
    }
    return uint8_t(inputs & io.ports[int(p)].driven);
}

uint8_t Machine::port_levels(Port p) const {
    if (!mem_) return 0;
    if (p == Port::D && exact()) return port_d_levels();
    uint8_t v = port_read(port_register[int(p)], mem_[uint16_t(reg_base + port_register[int(p)])]);
    return port_width[int(p)] == 8 ? v : uint8_t(v & ((1u << port_width[int(p)]) - 1));
}

// The byte a read of a port register gives; `stored` is what the register holds.
uint8_t Machine::port_read(uint16_t offset, uint8_t stored) const {
    if (offset == reg::PORTD && exact()) return port_d_levels();  // as the pins show
    for (int p = 0; p < port_count; ++p)
        if (port_register[p] == offset) {
            uint8_t in = port_inputs(Port(p));
            uint8_t v = uint8_t((stored & ~in) | (io.ports[p].level & in));
            // PIOC's CWOM: port C's outputs only pull low, so a pin the world pulls low reads low.
            if (p == int(Port::C) && exact() && (mem_[uint16_t(reg_base + reg::PIOC)] & 0x20))
                v &= uint8_t(~(io.ports[p].driven & ~io.ports[p].level));
            return v;
        }
    return stored;
}

double Machine::pin_value(const PinId& pin) const {
    switch (pin.kind) {
        case PinId::analog: return io.volts[pin.n & 7];
        case PinId::vrl: return io.vrl;
        case PinId::vrh: return io.vrh;
        case PinId::byte: return port_levels(pin.port);
        case PinId::bit: return port_levels(pin.port) >> pin.n & 1;
        case PinId::irq: return irq_pin;
        case PinId::xirq: return xirq_pin;
        case PinId::stra: return pio.stra;
        case PinId::strb: return strb_pin();
    }
    return 0;
}

void Machine::set_pin(const PinId& pin, double value) {
    switch (pin.kind) {
        case PinId::analog:
        case PinId::vrl:
        case PinId::vrh: {
            adc_sync();  // conversions that have ended saw the old voltage
            double v = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, pins::vdd);
            if (pin.kind == PinId::vrl) io.vrl = v;
            else if (pin.kind == PinId::vrh) io.vrh = v;
            else {
                io.volts[pin.n & 7] = v;
                analog_log.add(cycles, pin.n & 7u, v);
                set_port_pins(Port::E, uint8_t(1u << (pin.n & 7)), v >= pins::threshold ? 0xFF : 0x00);
            }
            return;
        }
        case PinId::irq: return set_irq_pin(value != 0);
        case PinId::xirq: return set_xirq_pin(value != 0);
        case PinId::stra: return set_stra_pin(value != 0);
        case PinId::strb: return;  // the chip drives it
        case PinId::bit:
            if (pin.port == Port::E) return set_pin(PinId{PinId::analog, Port::E, pin.n}, value != 0 ? pins::vdd : 0.0);
            set_port_pins(pin.port, uint8_t(1u << pin.n), value != 0 ? 0xFF : 0x00);
            return;
        case PinId::byte: {
            uint8_t byte = uint8_t(std::clamp(value, 0.0, 255.0));
            if (pin.port == Port::E) {
                for (uint8_t n = 0; n < 8; ++n)
                    set_pin(PinId{PinId::analog, Port::E, n}, (byte >> n & 1) ? pins::vdd : 0.0);
                return;
            }
            set_port_pins(pin.port, 0xFF, byte);
            return;
        }
    }
}

// Drives the pins `mask` of a port to `levels`; edges on PA0-PA2 and PA7 act on the timer.
void Machine::set_port_pins(Port p, uint8_t mask, uint8_t levels) {
    if (p == Port::B) return;  // output only
    if (p == Port::A) mask &= 0x87;
    if (p == Port::D) mask &= 0x3F;
    PortPins& pp = io.ports[int(p)];
    uint8_t before = port_levels(p);
    uint8_t was_driven = pp.driven;  // a pin's first level is no edge
    pp.level = uint8_t((pp.level & ~mask) | (levels & mask));
    pp.driven |= mask;
    if (p == Port::D) spi_check_ss();
    pins_moved(cycles);
    if (p != Port::A || !mem_) return;
    uint8_t after = port_levels(p);
    uint8_t changed = uint8_t((before ^ after) & port_inputs(p) & was_driven);
    for (int bit = 0; bit < 3; ++bit)
        if (changed >> bit & 1) capture_edge(bit, after >> bit & 1);
    if (changed & 0x80) pulse_edge(after & 0x80);
    timer_changed();  // the every-tick capture rule may no longer apply
}

// An edge on PA0-PA2 (`bit`): captures TCNT when TCTL2 selects that kind of edge.
void Machine::capture_edge(int bit, bool rising) {
    const InputCapture& ic = input_captures[bit];
    uint8_t edges = (mem_[uint16_t(reg_base + reg::TCTL2)] >> ic.edge_shift) & 0x03;
    if (!(edges & (rising ? 0x01 : 0x02))) return;  // 01 rising, 10 falling, 11 either
    sync_timer();
    uint8_t* t = &mem_[uint16_t(reg_base + reg::TCNT)];
    mem_[uint16_t(reg_base + ic.tic)] = t[0];
    mem_[uint16_t(reg_base + ic.tic + 1)] = t[1];
    mem_[uint16_t(reg_base + reg::TFLG1)] |= ic.flag;
    if (mem_[uint16_t(reg_base + reg::TMSK1)] & ic.flag) interrupt_scheduler(ic.vector);
}

// An edge on PA7. Counting events: PEDGE selects the edge that counts. Gated: the count runs
// while the pin is at the level PEDGE selects, and the edge that ends the gate sets PAIF.
void Machine::pulse_edge(bool rising) {
    uint8_t pactl = mem_[uint16_t(reg_base + reg::PACTL)];
    if (!(pactl & pins::PAEN)) return;
    uint8_t tmsk2 = mem_[uint16_t(reg_base + reg::TMSK2)];
    uint8_t& tflg2 = mem_[uint16_t(reg_base + reg::TFLG2)];
    // PEDGE clear: falling edges count, or end a gate open while high; set: rising edges.
    if (rising != bool(pactl & pins::PEDGE)) return;
    if (!(pactl & pins::PAMOD)) {
        uint8_t& pacnt = mem_[uint16_t(reg_base + reg::PACNT)];
        ++pacnt;
        if (pacnt == 0) {
            tflg2 |= PAOVF;
            if (tmsk2 & PAOVI) interrupt_scheduler(0xFFDC);
        }
    }
    tflg2 |= PAIF;
    if (tmsk2 & PAII) interrupt_scheduler(0xFFDA);
}

// Whether the gated pulse accumulator's clock runs: always while PA7 has no level (the timer's
// rule of old), else while PA7 is at the level PEDGE selects (high for PEDGE clear).
bool Machine::pacc_gate_open() const {
    if (!io.driven(Port::A, 7)) return true;
    bool high = port_levels(Port::A) & 0x80;
    return high != bool(mem_[uint16_t(reg_base + reg::PACTL)] & pins::PEDGE);
}

// --- Stimulus ----------------------------------------------------------------------------

void Machine::load_stimulus(std::vector<PinChange> changes, std::string name, std::size_t played) {
    stimulus.changes = std::move(changes);
    stimulus.name = std::move(name);
    stimulus.next = std::min(played, stimulus.changes.size());
    apply_stimulus();
    timer_changed();
}

void Machine::rewind_stimulus() {
    stimulus.next = 0;
    apply_stimulus();
    timer_changed();
}

void Machine::apply_stimulus() {
    while (stimulus.next < stimulus.changes.size() && stimulus.changes[stimulus.next].cycle <= cycles) {
        const PinChange& c = stimulus.changes[stimulus.next++];
        set_pin(c.pin, c.value);
    }
}

int64_t Machine::stimulus_due() const {
    if (stimulus.next >= stimulus.changes.size()) return INT64_MAX;
    return stimulus.changes[stimulus.next].cycle - 1;
}

}  // namespace korvu
