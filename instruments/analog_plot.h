// The A/D channels plotted against simulated time: four channel frames as addemo draws them,
// each with the voltage of its analog input from cycle 0 to the current cycle count.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/machine.h"
#include "graphics/graphics.h"

namespace korvu::instruments {

// The channels of a plot: group 0 is PE0-PE3, group 1 PE4-PE7.
inline constexpr int kPlotGroups = 2;
// The group a plot starts with: PE4-PE7 when only those were given a voltage.
int plot_group(const Machine& m);

// The cycles the time axis spans: 50, or the first of 100, 150, 200, 300, 400, 500, 600, 800,
// 1000, 1500, ... that holds `cycles`.
int64_t plot_span(int64_t cycles);

// What the live plot says under it; a file of the plot has no such line.
inline constexpr const char* kPlotPrompt = "Press [RETURN] to resume simulation";

// Draws the plot of `group` as the machine stands, with `footer` under it (none when empty).
void draw_analog_plot(graphics::Graphics& g, const Machine& m, int group, const std::string& footer = kPlotPrompt);

// Writes the plot as a PNG; empty on success, else the reason.
std::string write_analog_plot_png(const Machine& m, int group, const std::string& path);

}  // namespace korvu::instruments
