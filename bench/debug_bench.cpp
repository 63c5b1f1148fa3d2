// Run-mode speed of the debugger core: its run to a breakpoint against the machine's own loop.
#include <benchmark/benchmark.h>

#include "debug/debug_host.h"
#include "debug/debugger.h"
#include "debug/run_record.h"
#include "loader/srecord.h"

namespace korvu {
namespace {

// The nested countdown loop of BM_RunLoop, $8000 to a breakpoint at $800E, in slices of a million
// steps as korvu-dap runs them; the call chain is kept.
// Argument 0: nothing recorded (the run as korvu-run's without --coverage or --profile); 1: every
// step recorded for coverage; 2: with the profile's routines as well.
void BM_DebuggerRunToBreakpoint(benchmark::State& state) {
    debug::DebugHost host;
    Machine m(host);
    debug::Debugger d(m);
    host.debugger = &d;
    m.mm(0, 0, 2);
    m.pwr_reset();
    if (!load_srecord_file(m, KORVU_SHARED_DIR "/bench/loop.s19", true)) {
        state.SkipWithError("loop.s19 not found");
        return;
    }
    d.set_breakpoints(debug::by_source, {0x800E});
    std::unique_ptr<debug::RunRecord> record;
    if (state.range(0) > 0) record = std::make_unique<debug::RunRecord>(d, state.range(0) > 1);
    int64_t insns = 0, ecycles = 0;
    for (auto _ : state) {
        m.pc = 0x8000;
        const int64_t start = m.cycles;
        const uint64_t steps = d.steps();
        d.start(debug::Goal::run);
        while (d.advance(1'000'000) == debug::Stop::none) {
        }
        insns += int64_t(d.steps() - steps);
        ecycles += m.cycles - start;
    }
    state.counters["insns"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DebuggerRunToBreakpoint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
