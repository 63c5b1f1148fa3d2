// The graphic logo: drawing it whole (no pauses), and one frame of it as sixel graphics, whole
// and shrunk for an 80 x 25 terminal of 6 x 13 cells.
#include <benchmark/benchmark.h>

#include "app/graphic_logo.h"
#include "graphics/sixel.h"

namespace {

using namespace korvu::graphics;

Graphics logo() {
    Graphics g;
    g.register_font(triplex_font);
    g.init(nullptr);
    korvu::graphic_logo(g, [](int) {}, false);
    return g;
}

void BM_DrawLogo(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(logo().frame().pixels.data());
}
BENCHMARK(BM_DrawLogo)->Unit(benchmark::kMillisecond);

void BM_SixelFrame(benchmark::State& state) {
    const Graphics g = logo();
    size_t bytes = 0;
    for (auto _ : state) bytes = encode_sixel(g.frame()).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SixelFrame)->Unit(benchmark::kMillisecond);

void BM_SixelFrameFitted(benchmark::State& state) {
    const Graphics g = logo();
    size_t bytes = 0;
    for (auto _ : state) {
        int w = 0, h = 0;
        const auto px = fit_frame(g.frame(), 480, 312, w, h);
        bytes = encode_sixel(px, w, h, g.frame().palette()).size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SixelFrameFitted)->Unit(benchmark::kMillisecond);

}  // namespace
