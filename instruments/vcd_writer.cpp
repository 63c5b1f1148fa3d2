#include "instruments/vcd_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu::instruments {

namespace {

// The ports in the dump, in register order, each a scope of its pins.
struct PortShown {
    Port port;
    const char* scope;
    char letter;
    int pins;
};
constexpr PortShown shown_ports[] = {{Port::A, "porta", 'A', 8},
                                     {Port::B, "portb", 'B', 8},
                                     {Port::C, "portc", 'C', 8},
                                     {Port::D, "portd", 'D', 6},
                                     {Port::E, "porte", 'E', 8}};
constexpr int port_signals = 8 + 8 + 8 + 6 + 8;
constexpr int irq_signal = port_signals, xirq_signal = port_signals + 1, txd_signal = port_signals + 2,
              rxd_signal = port_signals + 3, byte_signals = port_signals + 4;

// The output-compare pins, OC1 to OC5 on PA7 to PA3.
struct ComparePin {
    const char* name;
    int bit;
};
constexpr ComparePin compare_pins[] = {{"OC1", 7}, {"OC2", 6}, {"OC3", 5}, {"OC4", 4}, {"OC5", 3}};

// The first signal of each port's pins, and their number, by Port.
struct PortSignals {
    int first[port_count] = {};
    int pins[port_count] = {};
};
constexpr PortSignals port_signals_of = [] {
    PortSignals s;
    int next = 0;
    for (const PortShown& p : shown_ports) {
        s.first[int(p.port)] = next;
        s.pins[int(p.port)] = p.pins;
        next += p.pins;
    }
    return s;
}();
int port_base(Port p) { return port_signals_of.first[int(p)]; }

// The signal of a pin in the dump, -1 for one it does not show.
int signal_of(const PinId& pin) {
    if (pin.kind == PinId::bit) return pin.n < port_signals_of.pins[int(pin.port)] ? port_base(pin.port) + pin.n : -1;
    return pin.kind == PinId::irq ? irq_signal : pin.kind == PinId::xirq ? xirq_signal : -1;
}

// Identifiers of printable characters from '!', as short as the count allows.
std::string identifier(std::size_t n) {
    std::string id;
    do {
        id.push_back(char('!' + n % 94));
        n /= 94;
    } while (n > 0);
    return id;
}


// "#TIME\n" (a dump writes many: no format string).
void append_time(std::string& text, int64_t time) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, time);
    text.push_back('#');
    text.append(digits, r.ptr);
    text.push_back('\n');
}

}  // namespace

bool parse_vcd_byte(std::string_view text, VcdByte& out, std::string& error) {
    const std::size_t colon = text.find(':');
    std::string_view addr = text.substr(0, colon);
    if (addr.size() > 1 && addr[0] == '$') addr.remove_prefix(1);
    else if (addr.size() > 2 && addr[0] == '0' && (addr[1] == 'x' || addr[1] == 'X')) addr.remove_prefix(2);
    unsigned long v = 0;
    bool ok = !addr.empty() && addr.size() <= 4;
    for (char c : addr) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        ok = ok && digit;
        if (digit) v = v * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (!ok) {
        error = "not an address from $0000 to $FFFF";
        return false;
    }
    out.address = uint16_t(v);
    out.name.clear();
    if (colon == std::string_view::npos) return true;
    const std::string_view name = text.substr(colon + 1);
    const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
    if (!named) {
        error = "a name is letters, digits and _";
        return false;
    }
    out.name = std::string(name);
    return true;
}

VcdTimescale vcd_timescale(double clock_mhz) {
    const int64_t ps = std::max<int64_t>(1, std::llround(1e6 / clock_mhz));
    int power = 0;  // of ten, in picoseconds
    int64_t unit = 1;
    while (power < 12 && ps % (unit * 10) == 0) unit *= 10, ++power;
    static const char* const units[] = {"ps", "ns", "us", "ms", "s"};
    static const char* const sizes[] = {"1", "10", "100"};
    return {format("%s %s", sizes[power % 3], units[power / 3]), ps / unit};
}

VcdWriter::VcdWriter(Wiring& w, Sink out, std::vector<VcdByte> bytes)
    : wiring_(w), out_(std::move(out)), bytes_(std::move(bytes)) {
    Machine& m = w.machine();
    std::string h = "$version KORVU " KORVU_VERSION " $end\n";
    const VcdTimescale scale = vcd_timescale(m.clock_freq);
    per_cycle_ = scale.per_cycle;
    h += "$timescale " + scale.unit + " $end\n";
    h += format("$comment an E-cycle of the %g MHz E-clock is %lld of %s $end\n", double(m.clock_freq),
                static_cast<long long>(per_cycle_), scale.unit.c_str());
    h += "$scope module hc11 $end\n";
    auto wire = [&](const std::string& name) {
        signals_.push_back({identifier(signals_.size()), -1});
        h += format("$var wire 1 %s %s $end\n", signals_.back().id.c_str(), name.c_str());
    };
    for (const PortShown& p : shown_ports) {
        h += format("$scope module %s $end\n", p.scope);
        for (int n = 0; n < p.pins; ++n) wire(format("P%c%d", p.letter, n));
        h += "$upscope $end\n";
    }
    wire("IRQ");
    wire("XIRQ");
    h += "$scope module sci $end\n";
    wire("TxD");
    wire("RxD");
    h += "$upscope $end\n$scope module timer $end\n";
    for (const ComparePin& c : compare_pins)  // the same signals as their pins
        h += format("$var wire 1 %s %s $end\n", signals_[std::size_t(c.bit)].id.c_str(), c.name);
    h += "$upscope $end\n";
    if (!bytes_.empty()) {
        // Bit by bit: sigrok and PulseView take no vectors.
        h += "$scope module memory $end\n";
        for (const VcdByte& b : bytes_)
            for (int bit = 0; bit < 8; ++bit)
                wire(format("%s [%d]", b.name.empty() ? format("mem_%04X", b.address).c_str() : b.name.c_str(), bit));
        h += "$upscope $end\n";
    }
    h += "$upscope $end\n$enddefinitions $end\n";
    out_(h);

    // The levels now, which the wiring then tells changes from (a pin set behind its back is
    // told to its parts first); the serial lines idle (marking) between frames.
    base_ = -m.cycles;  // the dump starts at 0
    for (const PortShown& p : shown_ports) w.connect_pins(*this, p.port, uint8_t((1u << p.pins) - 1));
    w.connect_interrupt_pin(*this, PinId::irq);
    w.connect_interrupt_pin(*this, PinId::xirq);
    for (const VcdByte& b : bytes_) w.watch_bus(*this, b.address, b.address);
    w.pins_moved(m.cycles);
    for (const PortShown& p : shown_ports) {
        const uint8_t levels = m.port_levels(p.port);
        for (int n = 0; n < p.pins; ++n) add(m.cycles, port_base(p.port) + n, levels >> n & 1);
    }
    add(m.cycles, irq_signal, m.irq_pin);
    add(m.cycles, xirq_signal, m.xirq_pin);
    add(m.cycles, txd_signal, 1);
    add(m.cycles, rxd_signal, 1);
    for (std::size_t i = 0; i < bytes_.size(); ++i) byte_stored(bytes_[i].address, m.peek(bytes_[i].address), m.cycles);
    write_until(0);
}

void VcdWriter::add(int64_t cycle, int signal, bool level) {
    held_.push_back({base_ + cycle, uint32_t(signal), level});
    // In batches: what the run has left well behind is written. The next batch waits for as
    // many changes again as are still held, so that each change is looked at a few times only.
    if (held_.size() >= next_batch_) {
        write_until(base_ + wiring_.machine().cycles - hold_);
        next_batch_ = std::max<std::size_t>(1024, 2 * held_.size());
    }
}

void VcdWriter::pin_changed(const PinId& pin, bool level, int64_t cycle) {
    if (const int s = signal_of(pin); s >= 0) add(cycle, s, level);
}

void VcdWriter::pin_wave(const PinWave& wave) {
    const int pin = signal_of(wave.pin);
    if (pin < 0) return;
    hold_ = std::max(hold_, 2 * int64_t(wave.count) * wave.period);
    // The SCI's frames: TxD on PD1, RxD on PD0. The port's pins follow them in the chip-exact
    // mode alone, where port D shows what the SCI drives.
    const bool sci_pin = wave.pin.port == Port::D && wave.pin.n <= 1;
    const int line = !sci_pin ? -1 : wave.pin.n == 1 ? txd_signal : rxd_signal;
    const bool on_pin = !sci_pin || wiring_.machine().exact();
    for (int i = 0; i < wave.count; ++i) {
        const int64_t at = wave.start + i * wave.period;
        if (on_pin) add(at, pin, wave.level_at(i));
        if (line >= 0) add(at, line, wave.level_at(i));
    }
}

void VcdWriter::byte_stored(uint16_t loc, uint8_t value, int64_t cycle) {
    for (std::size_t i = 0; i < bytes_.size(); ++i)
        if (bytes_[i].address == loc)
            for (int bit = 0; bit < 8; ++bit) add(cycle, byte_signals + 8 * int(i) + bit, value >> bit & 1);
}

void VcdWriter::reset() {
    // The count starts again at 0: the dump goes on from the latest time it holds.
    write_until(INT64_MAX);
    base_ = written_to_;
}

void VcdWriter::write_until(int64_t time) {
    // Mostly in order already; a stable sort keeps the order told within one time.
    if (!std::is_sorted(held_.begin(), held_.end(), [](const Change& a, const Change& b) { return a.time < b.time; }))
        std::stable_sort(held_.begin(), held_.end(), [](const Change& a, const Change& b) { return a.time < b.time; });
    std::string text;
    std::size_t n = 0;
    for (; n < held_.size() && held_[n].time <= time; ++n) {
        const Change& c = held_[n];
        Signal& s = signals_[c.signal];
        if (s.last == c.level) continue;
        // A change told later than one already written (rare: a reset's levels) waits for it.
        const int64_t t = std::max(c.time, written_to_);
        if (t > written_to_) {
            append_time(text, t * per_cycle_);
            written_to_ = t;
        }
        s.last = c.level;
        text.push_back(char('0' + c.level));
        text += s.id;
        text.push_back('\n');
    }
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(n));
    if (!text.empty()) out_(text);
}

void VcdWriter::finish(int64_t cycle) {
    write_until(INT64_MAX);
    const int64_t end = base_ + cycle;
    if (end > written_to_) {
        std::string text;
        append_time(text, end * per_cycle_);
        out_(text);
        written_to_ = end;
    }
}

}  // namespace korvu::instruments
