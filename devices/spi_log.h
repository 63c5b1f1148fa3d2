// A record of the frames on the SPI bus: the first `kept` since the last reset (a report lists
// them), the last `recent` (a dialog shows them) and the count of all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "memory/wiring.h"

namespace korvu::devices {

class SpiLog : public Part {
public:
    static constexpr std::size_t kept = std::size_t(1) << 14;
    static constexpr std::size_t recent_kept = 16;
    std::string name() const override { return "spi-log"; }
    void spi_ended(const SpiFrame& frame) override {
        if (first.size() < kept) first.push_back(frame);
        recent.push_back(frame);
        if (recent.size() > recent_kept) recent.pop_front();
        ++count;
    }
    void reset() override {
        first.clear();
        recent.clear();
        count = 0;
    }
    std::vector<SpiFrame> first;
    std::deque<SpiFrame> recent;
    uint64_t count = 0;
};

}  // namespace korvu::devices
