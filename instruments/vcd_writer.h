// A Value Change Dump of the chip's pins and of chosen bytes of memory, for GTKWave, PulseView
// and sigrok: one more part on the machine's wiring. It hears the ports A-E, IRQ and XIRQ, the
// SCI's frames on TxD and RxD (start and stop bits at the baud rate) and the writes to the
// bytes it watches; the output-compare pins are port A's, shown under their own names too.
// Time is counted in E-cycles: each is a whole number of the timescale's units.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/wiring.h"

namespace korvu::instruments {

// A byte of memory in the dump, as its eight bits (NAME [0] to NAME [7]): the address and the
// name it is shown by.
struct VcdByte {
    uint16_t address = 0;
    std::string name;  // empty: "mem_XXXX"
};

// "ADDR[:NAME]": a hex address ("$" or "0x" allowed) and a name of letters, digits and "_".
// Writes why to `error` and returns false.
bool parse_vcd_byte(std::string_view text, VcdByte& out, std::string& error);

// The timescale for an E-clock of `clock_mhz`: the largest unit of 1, 10 or 100 s, ms, us, ns or
// ps (the only ones the format has) that an E-cycle is a whole number of, and that number. At
// 2 MHz, 100 ns and 5; at 1 MHz, 1 us and 1.
struct VcdTimescale {
    std::string unit;
    int64_t per_cycle = 1;
};
VcdTimescale vcd_timescale(double clock_mhz);

class VcdWriter : public Part {
public:
    using Sink = std::function<void(std::string_view)>;
    // Connects itself to `w` and writes the header and the levels now through `out`, which
    // then sees the rest of the text in order, in pieces.
    VcdWriter(Wiring& w, Sink out, std::vector<VcdByte> bytes);
    // Writes every change held, and the time `cycle` (the run's last) as the end.
    void finish(int64_t cycle);

    std::string name() const override { return "vcd"; }
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override;
    void pin_wave(const PinWave& wave) override;
    void byte_stored(uint16_t loc, uint8_t value, int64_t cycle) override;
    void reset() override;

private:
    struct Change {
        int64_t time;
        uint32_t signal;
        bool level;
    };
    void add(int64_t cycle, int signal, bool level);
    // Writes the changes held up to `time`, in time order.
    void write_until(int64_t time);

    Wiring& wiring_;
    Sink out_;
    std::vector<VcdByte> bytes_;
    struct Signal {
        std::string id;
        int last;  // the level last written; -1: none yet
    };
    std::vector<Signal> signals_;
    // Not yet written: a wave tells levels ahead of its time and a peripheral's changes come a
    // little late, so changes wait until the run is well past them.
    std::vector<Change> held_;
    int64_t per_cycle_ = 1;     // units of the timescale in an E-cycle
    int64_t base_ = 0;          // the E-cycle time of cycle 0 (a reset starts the count again)
    int64_t written_to_ = -1;   // the last time written
    int64_t hold_ = 4096;       // E-cycles a change waits: at least the longest wave
    std::size_t next_batch_ = 1024;  // held changes that start the next writing
};

}  // namespace korvu::instruments
