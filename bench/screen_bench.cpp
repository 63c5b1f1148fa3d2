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

// Every cell changes character and colour (128 attributes, no two neighbours alike).
void paint_colourful(Screen& s, int frame) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            s.put(r, c, uint8_t(32 + (r * 7 + c + frame) % 200), uint8_t((r + c + frame) % 128));
}

// Every cell changes, in a few colours, as when a dialog covers the whole screen.
void paint_plain(Screen& s, int frame) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            s.put(r, c, uint8_t(33 + (r * 7 + c + frame) % 90), r == 0 || r == 24 ? 0x70 : 0x1E);
}

// What a step changes: one line of the code window.
void change_one_line(Screen& s, int frame) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", frame);
    for (int i = 0; text[i]; ++i) s.put(12, 20 + i, uint8_t(text[i]), 0x1E);
}

// Presents frame after frame on an xterm-256color terminal writing to a file; `change` makes
// each frame's screen from the one before.
void measure(benchmark::State& state, void (*change)(Screen&, int)) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    long bytes = 0, frames = 0;
    {
        TtyBackend tty(out, in, "xterm-256color");
        Platform plat(tty);
        paint_colourful(plat.screen(), 0);
        plat.refresh();
        for (auto _ : state) {
            change(plat.screen(), int(++frames));
            const long before = file_size(out);
            plat.refresh();
            bytes += file_size(out) - before;
        }
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(frames);
    std::fclose(out);
    std::fclose(in);
}

void BM_FullRedrawPlain(benchmark::State& state) { measure(state, paint_plain); }
void BM_FullRedraw(benchmark::State& state) { measure(state, paint_colourful); }
void BM_OneLineChange(benchmark::State& state) { measure(state, change_one_line); }
BENCHMARK(BM_FullRedrawPlain);
BENCHMARK(BM_FullRedraw);
BENCHMARK(BM_OneLineChange);

}  // namespace
