// The A/D channels plotted against simulated time: four channel frames as addemo draws them,
// each with the voltage of its analog input from cycle 0 to the current cycle count, the time
// axis in µs, ms or s at the machine's E-clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cpu/machine.h"
#include "graphics/graphics.h"

namespace korvu::instruments {

// The channels of a plot: group 0 is PE0-PE3, group 1 PE4-PE7.
inline constexpr int kPlotGroups = 2;
// The group a plot starts with: PE4-PE7 when only those were given a voltage.
int plot_group(const Machine& m);

// The time axis of a plot at an E-clock of `mhz`: it spans the first of 1, 1.5, 2, 3, 4, 5, 6
// or 8 times a power of ten µs, ms or s that holds `cycles` (at least 50 cycles' time), told in
// the largest of those units the span is at least 1 of.
struct PlotTime {
    double span_cycles = 0;             // the E-cycles from the axis's left end to its right
    const char* unit = "";              // "µs" (in the graphics font's code page), "ms" or "s"
    std::array<std::string, 5> labels;  // the time at each long tick, in `unit`
};
PlotTime plot_time(int64_t cycles, float mhz);

// What the live plot says under it; a file of the plot has no such line.
inline constexpr const char* kPlotPrompt = "Press [RETURN] to resume simulation";

// Draws the plot of `group` as the machine stands, with `footer` under it (none when empty).
void draw_analog_plot(graphics::Graphics& g, const Machine& m, int group, const std::string& footer = kPlotPrompt);

// Writes the plot as a PNG; empty on success, else the reason.
std::string write_analog_plot_png(const Machine& m, int group, const std::string& path);

}  // namespace korvu::instruments
