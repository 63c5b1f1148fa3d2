// The terminal presenter: a full-screen redraw and a one-line change, CPU time and the bytes
// sent to the terminal per frame.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/tty.h"

using namespace korvu::platform;

namespace {

long file_size(FILE* f) {
    std::fflush(f);
    struct stat st{};
    fstat(fileno(f), &st);
    return long(st.st_size);
}

// A screen full of varied text and colours, different for each `phase`.
void paint(Screen& s, int phase) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            s.put(r, c, uint8_t(32 + (r * 7 + c + phase) % 200), uint8_t((r + c + phase) % 128));
}

// Every cell of a screen in a few colours changes, as when a dialog covers the whole screen.
void paint_plain(Screen& s, int phase) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            s.put(r, c, uint8_t(33 + (r * 7 + c + phase) % 90), r == 0 || r == 24 ? 0x70 : 0x1E);
}

void BM_FullRedrawPlain(benchmark::State& state) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    long bytes = 0, frames = 0;
    {
        TtyBackend tty(out, in, "xterm-256color");
        Platform plat(tty);
        int phase = 0;
        for (auto _ : state) {
            paint_plain(plat.screen(), ++phase);
            long before = file_size(out);
            plat.refresh();
            bytes += file_size(out) - before;
            ++frames;
        }
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(frames);
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_FullRedrawPlain);

// Every cell changes character and colour (128 attributes): the worst case.
void BM_FullRedraw(benchmark::State& state) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    long bytes = 0, frames = 0;
    {
        TtyBackend tty(out, in, "xterm-256color");
        Platform plat(tty);
        int phase = 0;
        for (auto _ : state) {
            paint(plat.screen(), ++phase);
            long before = file_size(out);
            plat.refresh();
            bytes += file_size(out) - before;
            ++frames;
        }
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(frames);
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_FullRedraw);

void BM_OneLineChange(benchmark::State& state) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    long bytes = 0, frames = 0;
    {
        TtyBackend tty(out, in, "xterm-256color");
        Platform plat(tty);
        paint(plat.screen(), 0);
        plat.refresh();
        int n = 0;
        char text[16];
        for (auto _ : state) {
            // What a step changes: one line of the code window.
            std::snprintf(text, sizeof text, "%08d", ++n);
            for (int i = 0; text[i]; ++i) plat.screen().put(12, 20 + i, uint8_t(text[i]), 0x1E);
            long before = file_size(out);
            plat.refresh();
            bytes += file_size(out) - before;
            ++frames;
        }
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(frames);
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_OneLineChange);

}  // namespace
