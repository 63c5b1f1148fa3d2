// korvu-run's cost per run of a tiny program, as a class graded by running thousands pays it:
// the processor time (user and system) the kernel accounts to each korvu-run process, start-up
// and exit included, reported as `cpu_ms_per_run`; the wall time is the benchmark's own. And
// the share of one core a run paced to the wall clock takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One run; its processor time in seconds, or a negative number when it did not pass.
double run_once(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void run_bench(benchmark::State& state, const std::vector<std::string>& args) {
    double cpu = 0;
    for (auto _ : state) {
        double t = run_once(args);
        if (t < 0) {
            state.SkipWithError("korvu-run did not pass");
            return;
        }
        cpu += t;
    }
    state.counters["cpu_ms_per_run"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
}

const std::string hello = KORVU_SOURCE_DIR "/examples/hello.s19";

// examples/hello.s19 to its label `done` (the listing read and placed), its output checked.
void BM_KorvuRunTinyProgramToALabel(benchmark::State& state) {
    run_bench(state, {KORVU_RUN_BIN, "--until", "done", "--expect-sci", "Hello from the 68HC11\\r\\n", "--sci-out",
                      "/dev/null", hello});
}
BENCHMARK(BM_KorvuRunTinyProgramToALabel)->Iterations(500)->Unit(benchmark::kMillisecond);

// The same to its address: no listing read.
void BM_KorvuRunTinyProgramToAnAddress(benchmark::State& state) {
    run_bench(state, {KORVU_RUN_BIN, "--until", "$E023", "--sci-out", "/dev/null", hello});
}
BENCHMARK(BM_KorvuRunTinyProgramToAnAddress)->Iterations(500)->Unit(benchmark::kMillisecond);

// examples/blink.s19 paced at speed 1 for 4,000,000 E-cycles (2 s at 2 MHz): korvu-run sleeps
// between its slices, so `cpu_percent`, its processor time over the wall time, is the share of
// one core a paced run takes (the goal: under 5 %).
void BM_KorvuRunPacedAtSpeedOne(benchmark::State& state) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double t = run_once({KORVU_RUN_BIN, "--speed", "1", "--cycles", "4000000", KORVU_SOURCE_DIR "/examples/blink.s19"});
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (t < 0) {
            state.SkipWithError("korvu-run did not pass");
            return;
        }
        cpu += t;
    }
    state.counters["cpu_percent"] = benchmark::Counter(100 * cpu / wall);
}
BENCHMARK(BM_KorvuRunPacedAtSpeedOne)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
