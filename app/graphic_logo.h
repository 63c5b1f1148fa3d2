// The graphic logo of korvu on the graphics layer: the product name growing, its shadow and
// rules, the version line, the credit line typed out, then rectangles closing in from the
// edge.
#pragma once

#include <functional>
#include <string>

#include "graphics/graphics.h"

namespace korvu::platform {
class Platform;
}

namespace korvu {

// The credit line typed at the foot of the logo.
inline constexpr const char* kLogoCredit = "Instruction simulator for the 68HC11";

// What the logo says when a font cannot be set: the program must end (status 1).
inline constexpr const char* kLogoFontError = "Error: Corrupted copy of simulator.  Please reload from floppy\n\n";

// Sets the text style; false when the graphics layer refuses it.
bool changetextstyle(graphics::Graphics& g, int font, int direction, int size);

// Draws the logo on `g`, which is in graphics mode with the triplex font registered. Between
// steps it presents the picture and calls `pause(ms)`. With `closing` false it stops once the
// credit line is typed, before the closing rectangles. False when a font could not be set
// (the picture is then incomplete).
bool graphic_logo(graphics::Graphics& g, const std::function<void(int)>& pause, bool closing = true);

// Writes the logo as it stands once its credit line is typed, as a PNG, without presenting or
// waiting. Empty on success, else the reason.
std::string write_logo_png(const std::string& path);

// Whether the terminal on standard input and output shows sixel graphics (`display_adapter_ok`).
bool check_monitor_type();

enum class LogoShown { shown, unavailable, font_error };
// Shows the logo in the terminal with sixel graphics, the text screen handed back meanwhile
// and redrawn afterwards. `font_error`: the program must end with kLogoFontError.
LogoShown show_graphic_logo(platform::Platform& plat);

}  // namespace korvu
