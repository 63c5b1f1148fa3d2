// Run-mode speed of the simulated machine, with the timer, RTI and pulse accumulator exact.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "devices/device_option.h"
#include "loader/srecord.h"
#include "memory/wiring.h"

namespace korvu {
namespace {

struct QuietHost : Host {};

void fresh(Machine& m, ExecMode mode) {
    m.set_mode(mode);
    m.mm(0, 0, 2);
    m.pwr_reset();
}

// The nested countdown loop: 104,858,401 instructions from $8000 to $800E; `parts` are
// attached to the chip's pins first.
void run_loop(benchmark::State& state, ExecMode mode, std::initializer_list<const char*> parts = {}) {
    QuietHost host;
    Machine m(host);
    fresh(m, mode);
    Wiring wiring(m);
    for (const char* text : parts) {
        devices::DeviceOption option;
        std::string error;
        if (!devices::parse_device_option(text, option, error) || !devices::attach_device(option, wiring, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    if (!load_srecord_file(m, KORVU_SHARED_DIR "/bench/loop.s19", true)) {
        state.SkipWithError("loop.s19 not found");
        return;
    }
    int64_t insns = 0, ecycles = 0;
    for (auto _ : state) {
        m.pc = 0x8000;
        int64_t start = m.cycles;
        insns += int64_t(m.run(UINT64_MAX, [](uint16_t at) { return at == 0x800E; }));
        ecycles += m.cycles - start;
    }
    state.counters["insns"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
}
void BM_RunLoop(benchmark::State& state) { run_loop(state, ExecMode::classic); }
void BM_RunLoopExact(benchmark::State& state) { run_loop(state, ExecMode::exact); }
// The same with parts wired that the loop never drives: a character LCD on port B and C pins
// and a keypad on port D and E pins. Their due times are planned with the timer's, so that the
// loop should run as fast as without them.
void BM_RunLoopWithParts(benchmark::State& state) {
    run_loop(state, ExecMode::exact,
             {"lcd16x2@pins:RS=PB1,E=PB0,D=PORTC", "keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3"});
}
BENCHMARK(BM_RunLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLoopExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLoopWithParts)->Unit(benchmark::kMillisecond);

// The same kind of loop with an output-compare 2 interrupt every $1000 timer ticks and the
// real-time interrupt every 4.1 ms, each handler counting its entry at $0040, clearing its flag
// and returning with RTI. (In exact mode I is cleared first: the chip masks them at reset.)
void run_with_interrupts(benchmark::State& state, ExecMode mode) {
    QuietHost host;
    Machine m(host);
    fresh(m, mode);
    auto put = [&m](uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    };
    put(0x8000, {0x8E, 0x00, 0xFF,          // LDS  #$00FF
                 0x86, 0x40, 0xB7, 0x10, 0x24,  // TMSK2 := RTII
                 0x86, 0x40, 0xB7, 0x10, 0x22,  // TMSK1 := OC2I
                 0xCE, 0xFF, 0xFF,              // LDX  #$FFFF
                 0x09, 0x26, 0xFD,              // DEX; BNE
                 0x20, 0xF8});                  // BRA  $800D
    put(0x8100, {0xFE, 0x00, 0x40, 0x08, 0xFF, 0x00, 0x40,                // count
                 0xFC, 0x10, 0x18, 0xC3, 0x10, 0x00, 0xFD, 0x10, 0x18,  // TOC2 += $1000
                 0x86, 0x40, 0xB7, 0x10, 0x23, 0x3B});                    // clear OC2F; RTI
    put(0x8120, {0xFE, 0x00, 0x40, 0x08, 0xFF, 0x00, 0x40,                // count
                 0x86, 0x40, 0xB7, 0x10, 0x25, 0x3B});                    // clear RTIF; RTI
    put(0xFFE6, {0x81, 0x00});
    put(0xFFF0, {0x81, 0x20});
    m.pc = 0x8000;
    m.set_cycles(0);
    if (mode == ExecMode::exact) m.cc = 0x40;
    int64_t insns = 0, ecycles = 0;
    for (auto _ : state) {
        int64_t start = m.cycles;
        const uint16_t entered = uint16_t(m.peek(0x40) << 8 | m.peek(0x41));
        insns += int64_t(m.run(10'000'000, [](uint16_t) { return false; }));
        ecycles += m.cycles - start;
        if (uint16_t(m.peek(0x40) << 8 | m.peek(0x41)) == entered) state.SkipWithError("no interrupt was entered");
    }
    state.counters["insns"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
}
void BM_RunWithInterrupts(benchmark::State& state) { run_with_interrupts(state, ExecMode::classic); }
void BM_RunWithInterruptsExact(benchmark::State& state) { run_with_interrupts(state, ExecMode::exact); }
BENCHMARK(BM_RunWithInterrupts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithInterruptsExact)->Unit(benchmark::kMillisecond);

// The real programs of the conformance set (the random instruction streams and the prebyte
// program, every page and mode), each in a machine of its own, run one after the other from
// $E000 to their stop address, again and again.
void BM_RunConformancePrograms(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(KORVU_SHARED_DIR) / "conformance";
    struct Program {
        std::unique_ptr<Machine> m;
        uint16_t stop = 0;
    };
    QuietHost host;
    std::vector<Program> programs;
    std::vector<fs::path> traces;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string stem = entry.path().stem().string();
            if (entry.path().extension() == ".trace" && (stem.rfind("rnd", 0) == 0 || stem == "14_prebyte"))
                traces.push_back(entry.path());
        }
    for (const fs::path& trace : traces) {
        // The stop address is the pc of the last state line.
        std::ifstream in(trace);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') last = line;
        Program p{std::make_unique<Machine>(host), uint16_t(std::stoul(last.substr(0, 4), nullptr, 16))};
        fresh(*p.m, ExecMode::classic);
        fs::path s19 = trace;
        if (!load_srecord_file(*p.m, s19.replace_extension(".s19").string(), true)) continue;
        programs.push_back(std::move(p));
    }
    if (programs.empty()) return state.SkipWithError("no conformance programs found");
    int64_t insns = 0, ecycles = 0;
    for (auto _ : state) {
        for (Program& p : programs) {
            Machine& m = *p.m;
            m.pc = 0xE000, m.sp = 0, m.cc = 0xD0, m.a = m.b = 0, m.x = m.y = 0;
            const int64_t start = m.cycles;
            // The programs only branch forwards; the bound keeps a fault from looping forever.
            const uint16_t stop = p.stop;
            insns += int64_t(m.run(100'000, [stop](uint16_t at) { return at == stop; }));
            ecycles += m.cycles - start;
        }
    }
    state.counters["insns"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ecycles"] = benchmark::Counter(double(ecycles), benchmark::Counter::kIsRate);
    state.counters["programs"] = double(programs.size());
}
BENCHMARK(BM_RunConformancePrograms)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu

BENCHMARK_MAIN();
