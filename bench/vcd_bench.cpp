// Run-mode speed with the waveform writer: examples/demo.s19 (an output compare toggling PA6
// from its interrupt, the real-time interrupt counting) for two million E-cycles, without a
// writer (0), with one on the pins (1), and with a watched byte in the page of the stack and
// the program's variables too, which then leaves the fast path (2).
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "cpu/machine.h"
#include "instruments/vcd_writer.h"
#include "loader/srecord.h"

namespace korvu {
namespace {

struct QuietHost : Host {};

void BM_RunWithVcd(benchmark::State& state) {
    QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    if (!load_srecord_file(m, KORVU_SOURCE_DIR "/examples/demo.s19", true)) {
        state.SkipWithError("demo.s19 not found");
        return;
    }
    std::unique_ptr<Wiring> wiring;
    instruments::VcdWriter* vcd = nullptr;
    std::size_t bytes = 0;
    if (state.range(0) > 0) {
        wiring = std::make_unique<Wiring>(m);
        std::vector<instruments::VcdByte> watched;
        if (state.range(0) > 1) watched.push_back({0x0000, "ticks"});
        vcd = &wiring->own(std::make_unique<instruments::VcdWriter>(
            *wiring, [&bytes](std::string_view t) { bytes += t.size(); }, watched));
    }
    const uint16_t start = uint16_t(m.peek(0xFFFE) << 8 | m.peek(0xFFFF));
    int64_t ecycles = 0;
    for (auto _ : state) {
        m.reset(start);
        m.run(UINT64_MAX, [&m](uint16_t) { return m.cycles >= 2'000'000; });
        ecycles += m.cycles;
    }
    if (vcd) vcd->finish(m.cycles);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
    state.counters["dump_bytes"] = double(bytes);
}
BENCHMARK(BM_RunWithVcd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
