// Run-mode speed with the pins in play: a program that keeps reading the A/D converter's scan
// while a stimulus changes its inputs and edges reach the timer, and the plain countdown loop
// with a stimulus playing beside it (the cost of the changes alone).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cpu/machine.h"
#include "loader/srecord.h"

namespace korvu {
namespace {

struct QuietHost : Host {};

// A change of PE0 and an edge of PA1 every `period` cycles, for `count` periods.
std::vector<PinChange> pulses(int64_t period, int count) {
    std::vector<PinChange> out;
    for (int k = 1; k <= count; ++k) {
        out.push_back({k * period, PinId{PinId::analog, Port::E, 0}, double(k % 6)});
        out.push_back({k * period + period / 2, PinId{PinId::bit, Port::A, 1}, double(k % 2)});
    }
    return out;
}

template <class Stop>
void run_bench(benchmark::State& state, const std::string& program, uint16_t start, int64_t period, Stop stop) {
    QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    if (!load_srecord_file(m, program, true)) {
        state.SkipWithError("program not found");
        return;
    }
    int64_t ecycles = 0;
    for (auto _ : state) {
        m.reset(start);
        m.load_stimulus(pulses(period, 1000), "bench");
        m.run(UINT64_MAX, [&](uint16_t at) { return stop(m, at); });
        ecycles += m.cycles;
    }
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
}

// examples/analog.s19 for two million E-cycles: the A/D in continuous scan, read every loop.
void BM_RunAnalogExample(benchmark::State& state) {
    run_bench(state, KORVU_SOURCE_DIR "/examples/analog.s19", 0xE000, 2000,
              [](const Machine& m, uint16_t) { return m.cycles >= 2'000'000; });
}
BENCHMARK(BM_RunAnalogExample)->Unit(benchmark::kMillisecond);

// The countdown loop to $800E with a change every 10,000 cycles (a thousand of each kind).
void BM_RunLoopWithStimulus(benchmark::State& state) {
    run_bench(state, KORVU_SHARED_DIR "/bench/loop.s19", 0x8000, 10'000,
              [](const Machine&, uint16_t at) { return at == 0x800E; });
}
BENCHMARK(BM_RunLoopWithStimulus)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
