// Run-mode speed of the simulated machine, with the timer, RTI and pulse accumulator exact.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "cpu/machine.h"
#include "loader/srecord.h"

namespace korvu {
namespace {

struct QuietHost : Host {};

void fresh(Machine& m) {
    m.mm(0, 0, 2);
    m.pwr_reset();
}

// The nested countdown loop: 104,858,401 instructions from $8000 to $800E.
void BM_RunLoop(benchmark::State& state) {
    QuietHost host;
    Machine m(host);
    fresh(m);
    if (!load_srecord_file(m, KORVU_SHARED_DIR "/bench/loop.s19", true)) {
        state.SkipWithError("loop.s19 not found");
        return;
    }
    int64_t insns = 0, ecycles = 0;
    for (auto _ : state) {
        m.pc = 0x8000;
        int64_t start = m.cycles;
        while (m.pc != 0x800E) {
            m.step();
            ++insns;
        }
        ecycles += m.cycles - start;
    }
    state.counters["insns"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunLoop)->Unit(benchmark::kMillisecond);

// The same kind of loop with an output-compare 2 interrupt every $1000 timer ticks and the
// real-time interrupt every 4.1 ms, each handler clearing its flag and returning with RTI.
void BM_RunWithInterrupts(benchmark::State& state) {
    QuietHost host;
    Machine m(host);
    fresh(m);
    auto put = [&m](uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    };
    put(0x8000, {0x8E, 0x00, 0xFF,          // LDS  #$00FF
                 0x86, 0x40, 0xB7, 0x10, 0x24,  // TMSK2 := RTII
                 0x86, 0x40, 0xB7, 0x10, 0x22,  // TMSK1 := OC2I
                 0xCE, 0xFF, 0xFF,              // LDX  #$FFFF
                 0x09, 0x26, 0xFD,              // DEX; BNE
                 0x20, 0xF8});                  // BRA  $800D
    put(0x8100, {0xFC, 0x10, 0x18, 0xC3, 0x10, 0x00, 0xFD, 0x10, 0x18,  // TOC2 += $1000
                 0x86, 0x40, 0xB7, 0x10, 0x23, 0x3B});                    // clear OC2F; RTI
    put(0x8120, {0x86, 0x40, 0xB7, 0x10, 0x25, 0x3B});                    // clear RTIF; RTI
    put(0xFFE6, {0x81, 0x00});
    put(0xFFF0, {0x81, 0x20});
    m.pc = 0x8000;
    m.set_cycles(0);
    int64_t insns = 0, ecycles = 0;
    uint16_t entered = 0;
    for (auto _ : state) {
        int64_t start = m.cycles;
        for (int i = 0; i < 10'000'000; ++i) {
            m.step();
            if (m.pc == 0x8100 || m.pc == 0x8120) ++entered;
        }
        insns += 10'000'000;
        ecycles += m.cycles - start;
    }
    if (entered == 0) state.SkipWithError("no interrupt was entered");
    state.counters["insns"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunWithInterrupts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu

BENCHMARK_MAIN();
