// Session speed on the headless screen: trace mode with the code and register windows drawn,
// and run mode with breakpoints set and the key poll active, against the machine's own loop.
#include <benchmark/benchmark.h>

#include "ui/config.h"
#include "loader/srecord.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "session/session.h"
#include "ui/sim_screen.h"

namespace korvu {
namespace {

struct Bench {
    platform::HeadlessBackend be;
    platform::Platform plat{be};
    ui::Colors colors;
    ui::SimScreen screen{plat, colors};
    Machine m{screen};
    Config config = default_config();
    Session s{m, screen, config};

    bool load_loop(ExecMode mode = ExecMode::classic) {
        be.mouse = false;
        m.set_mode(mode);
        m.mm(0, 0, 2);
        s.pwr_reset();
        screen.mwindow();
        m.sp = 0x00FF;
        return load_srecord_file(m, KORVU_SHARED_DIR "/bench/loop.s19", true).has_value();
    }
};

// Every step shown: the trace line, the register window, the clock panel.
void BM_TraceWithCodeWindow(benchmark::State& state) {
    Bench b;
    if (!b.load_loop()) return state.SkipWithError("loop.s19 not found");
    b.s.display();
    b.screen.manage_clock_display();
    b.m.pc = 0x8000;
    int64_t steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) b.s.step();
        steps += 1000;
        if (b.m.pc == 0x800E) b.m.pc = 0x8000;
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceWithCodeWindow)->Unit(benchmark::kMillisecond);

// A run of the whole loop (104,858,401 instructions) to the breakpoint at its end, nine more
// breakpoints set elsewhere; compare its ecycles rate with BM_RunLoop's.
void run_to_breakpoint(benchmark::State& state, bool register_window, bool history = false,
                       ExecMode mode = ExecMode::classic) {
    Bench b;
    if (!b.load_loop(mode)) return state.SkipWithError("loop.s19 not found");
    b.screen.end.exit = [](int) {};
    if (register_window) b.s.display();
    if (history) b.s.start_history();
    b.s.points.breakpoints[0] = 0x800E;
    for (int i = 1; i < 10; ++i) b.s.points.breakpoints[std::size_t(i)] = uint16_t(0x9000 + i);
    int64_t ecycles = 0;
    for (auto _ : state) {
        b.m.pc = 0x8000;
        const int64_t start = b.m.cycles;
        b.s.run();
        ecycles += b.m.cycles - start;
        if (b.m.pc != 0x800E) state.SkipWithError("the run did not stop at the breakpoint");
    }
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
    if (history) {
        state.counters["history_steps"] = double(b.s.history.now() - b.s.history.oldest());
        state.counters["history_MB"] = double(b.s.history.bytes()) / double(1 << 20);
    }
}
void BM_SessionRunToBreakpoint(benchmark::State& state) { run_to_breakpoint(state, false); }
// The same run recording its history for stepping back.
void BM_SessionRunWithHistory(benchmark::State& state) { run_to_breakpoint(state, false, true); }
BENCHMARK(BM_SessionRunWithHistory)->Unit(benchmark::kMillisecond);
void BM_SessionRunWithRegisterWindow(benchmark::State& state) { run_to_breakpoint(state, true); }
void BM_SessionRunToBreakpointExact(benchmark::State& state) { run_to_breakpoint(state, false, false, ExecMode::exact); }
BENCHMARK(BM_SessionRunToBreakpoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionRunToBreakpointExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionRunWithRegisterWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
