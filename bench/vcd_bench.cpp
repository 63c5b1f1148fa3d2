// Run-mode speed with the waveform writer: examples/demo.s19 (an output compare toggling PA6
// from its interrupt, the real-time interrupt counting) for two million E-cycles, without a
// writer (0), with one on the pins (1), and with a watched byte in the page of the stack and
// the program's variables too, which then leaves the fast path (2); and the worst case, a loop
// that toggles all of port B every nine E-cycles, without (3) and with (4) the writer.
#include <benchmark/benchmark.h>

#include <algorithm>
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
    if (state.range(0) == 1 || state.range(0) == 2 || state.range(0) == 4) {
        wiring = std::make_unique<Wiring>(m);
        std::vector<instruments::VcdByte> watched;
        if (state.range(0) == 2) watched.push_back({0x0000, "ticks"});
        vcd = &wiring->own(std::make_unique<instruments::VcdWriter>(
            *wiring, [&bytes](std::string_view t) { bytes += t.size(); }, watched));
    }
    const bool toggles = state.range(0) >= 3;
    if (toggles)  // LDAA #$FF; STAA $1004; COMA; BRA back to the store
        for (uint16_t at = 0xC000; uint8_t b : {0x86, 0xFF, 0xB7, 0x10, 0x04, 0x43, 0x20, 0xFA}) m.poke(at++, b);
    const uint16_t start = toggles ? 0xC000 : uint16_t(m.peek(0xFFFE) << 8 | m.peek(0xFFFF));
    int64_t ecycles = 0;
    for (auto _ : state) {
        m.reset(start);
        m.run(UINT64_MAX, [&m](uint16_t) { return m.cycles >= 2'000'000; });
        ecycles += m.cycles;
    }
    if (vcd) vcd->finish(m.cycles);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
    state.counters["dump_bytes_per_run"] = double(bytes) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RunWithVcd)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
