// What the two demonstration programs share: their options, the texts typed in the terminal,
// entering graphics mode (a window, sixel graphics in the terminal, or PNG files), and the key
// that ends a screen. Only the graphics layer lies below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graphics/graphics.h"

namespace korvu::demos {

struct DemoOptions {
    bool fast = false;    // no typing or pause delays
    std::string png_dir;  // every graphics screen to this folder as PNG files; no window, no waiting
    bool help = false;
    bool version = false;
};

// Reads `--png DIR`, `--fast` and `--help` (also -h). False with `error` set for anything else.
bool parse_demo_options(int argc, char** argv, DemoOptions& options, std::string& error);

// The --help text of a demo named `program`, which shows `what`.
std::string demo_usage(std::string_view program, std::string_view what);

// Reads the options of demo `program`; for --help and for bad options writes the usage and
// gives the status to end with (0, 2), else -1.
int read_demo_options(int argc, char** argv, std::string_view program, std::string_view what,
                      DemoOptions& options);

// The text written when no graphics can be shown at all, before the program ends with status 255.
inline constexpr std::string_view kDriverError = "\n\nError loading graphics driver";

enum class GraphicsStart {
    shown,         // in graphics mode, on a window, the terminal or PNG files
    not_shown,     // nothing can show graphics; the user was told and pressed a key
    driver_error,  // the PNG folder cannot be written (the reason is on standard error)
};

// One run of a demo: the terminal text, the waits and the keys.
class Demo {
public:
    Demo(DemoOptions options, std::string window_title);

    // Clears the terminal, writes three blank lines and types `lines`, one character every
    // 50 ms, then waits 4 s and clears the terminal again.
    void type_text(const std::vector<std::string_view>& lines);
    // Waits `ms` (not with --fast).
    void pause(int ms);

    // Enters graphics mode on `g`. When nothing can show graphics, writes "KORVU Error <...>"
    // with the reason and "Press [RETURN] to the simulator", and waits for a key.
    GraphicsStart start_graphics(graphics::Graphics& g);
    // Leaves graphics mode (a window goes away).
    void end_graphics(graphics::Graphics& g);

    // Shows the picture and waits `ms` while it animates (neither with --fast or --png, where
    // only finished screens are shown).
    void animate(graphics::Graphics& g, int ms);
    bool animating() const { return !options_.fast && !writing_png(); }
    // Shows the picture and waits `ms`, also with --fast (an animation that runs until a key
    // keeps its pace); not with --png.
    void pace(graphics::Graphics& g, int ms);

    // Whether a key is waiting, in the window or the terminal; end of input counts as one.
    bool key_waiting(graphics::Graphics& g, int timeout_ms = 0);
    // Takes the key that is waiting, if any.
    void read_key(graphics::Graphics& g);
    // Shows the picture, waits for a key and takes it; with --png only shows the picture.
    void wait_key(graphics::Graphics& g);

    bool writing_png() const { return !options_.png_dir.empty(); }
    // Why a PNG file could not be written, empty when all were.
    const std::string& png_error() const { return png_error_; }
    // The status the program ends with: 0, or 1 (said on standard error) when a PNG file
    // could not be written.
    int exit_status(std::string_view program) const;

private:
    void write(std::string_view text);
    void clear_terminal();
    bool terminal_key_waiting(int timeout_ms);

    DemoOptions options_;
    std::string title_;
    bool sixel_ = false;     // the presenter reads the terminal's keys itself
    int png_frames_ = 0;     // frames written so far, numbering carries on across screens
    std::string png_error_;
};

}  // namespace korvu::demos
