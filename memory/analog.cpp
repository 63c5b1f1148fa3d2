// The A/D converter: OPTION's ADPU and CSEL, ADCTL (CCF, SCAN, MULT, CD-CA) and the results
// ADR1-ADR4.
//
// A write to ADCTL starts a sequence of four conversions (aborting one in progress); each takes
// 32 E-cycles (with CSEL, 32 cycles of the converter's own RC clock), and its result goes to
// ADR1, ADR2, ADR3, ADR4 in turn; CCF is set at the end of the fourth. With SCAN the
// conversions go on, overwriting ADR1-ADR4 in the same order. Without MULT all four convert the
// channel CD-CA names; with MULT the four channels of the group CD-CC names.
//
// Nothing runs per cycle: the converter has no interrupt, so the registers are brought up to
// date when something reads them (adc_sync) and before an input voltage changes, which a
// conversion ending later therefore sees.
#include <algorithm>
#include <cmath>

#include "cpu/machine.h"

namespace korvu {

uint8_t adc_code(double volts, double vrl, double vrh) {
    if (!(vrh > vrl) || !std::isfinite(volts)) return 0;
    double steps = (volts - vrl) / (vrh - vrl) * 256.0 + 0.5;
    if (steps <= 0) return 0x00;
    if (steps >= 255) return 0xFF;
    return uint8_t(steps);
}

void AnalogLog::add(int64_t cycle, unsigned channel, double volts) {
    std::vector<Point>& p = points_[channel & 7];
    if (at(channel, cycle) == volts) return;
    while (!p.empty() && p.back().cycle >= cycle) p.pop_back();  // a later change of the same cycle
    if (p.size() >= kLimit) {
        before_[channel & 7] = p[kLimit / 2 - 1].volts;
        p.erase(p.begin(), p.begin() + kLimit / 2);
    }
    p.push_back({cycle, volts});
}

double AnalogLog::at(unsigned channel, int64_t cycle) const {
    const std::vector<Point>& p = points_[channel & 7];
    auto after = std::upper_bound(p.begin(), p.end(), cycle, [](int64_t c, const Point& q) { return c < q.cycle; });
    return after == p.begin() ? before_[channel & 7] : std::prev(after)->volts;
}

void AnalogLog::restart(const std::array<double, 8>& volts) {
    for (auto& p : points_) p.clear();
    before_ = volts;
}

// The voltage of channel 0-15: PE0-PE7, four reserved channels read as VRL, then VRH, VRL,
// (VRH + VRL) / 2, and the factory-test channel, read as VRL.
double Machine::adc_channel_volts(unsigned channel) const {
    if (channel < 8) return io.volts[channel];
    switch (channel) {
        case 12: return io.vrh;
        case 14: return (io.vrh + io.vrl) / 2;
        default: return io.vrl;
    }
}

void Machine::adc_sync() {
    if (!adc.running || !mem_) return;
    uint8_t& ctl = mem_[uint16_t(reg_base + reg::ADCTL)];
    int64_t finished = (cycles - adc.start) / adc.period;
    if (!(ctl & pins::SCAN)) finished = std::min<int64_t>(finished, 4);
    if (finished <= adc.done) return;
    // Only the last four can still be seen.
    for (int64_t k = std::max(adc.done, finished - 4); k < finished; ++k) {
        unsigned slot = unsigned(k & 3);
        unsigned channel = (ctl & pins::MULT) ? (ctl & 0x0C) | slot : ctl & 0x0F;
        mem_[uint16_t(reg_base + reg::ADR1 + slot)] = adc_code(adc_channel_volts(channel), io.vrl, io.vrh);
    }
    adc.done = finished;
    if (finished >= 4) ctl |= pins::CCF;
    if (finished >= 4 && !(ctl & pins::SCAN)) adc.running = false;
}

// A program write of ADCTL (`value`) or OPTION, before it is stored.
void Machine::adc_write(uint16_t offset, uint8_t value) {
    adc_sync();
    if (offset == reg::OPTION) {
        if (!(value & pins::ADPU)) adc.running = false;  // powered down: the sequence stops
        return;
    }
    uint8_t option = mem_[uint16_t(reg_base + reg::OPTION)];
    adc.running = false;
    adc.done = 0;
    if (!(option & pins::ADPU)) {
        if (!adc.told_off) host.stat_write("A/D converter is powered down (ADPU clear), no conversion");
        adc.told_off = true;
        return;
    }
    adc.running = true;
    adc.start = cycles;
    adc.period = (option & pins::CSEL)
                     ? int64_t(std::ceil(pins::conversion_cycles * double(clock_freq) / pins::rc_clock_mhz))
                     : pins::conversion_cycles;
    adc.period = std::max<int64_t>(adc.period, 1);
}

}  // namespace korvu
