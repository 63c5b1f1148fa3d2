// Compares a graphics screen with tests/golden/graphics/<name>.png pixel for pixel;
// KORVU_UPDATE_GOLDEN=1 rewrites the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/png.h"

namespace korvu::graphics::test {

// The pixels of `got` against the golden's.
inline void expect_same_pixels(const std::string& name, const std::string& path, const RgbImage& got) {
    std::string error;
    // A golden that can't be read comes back with width 0, so the width check below stops the test
    // and prints the reader's error.
    const RgbImage want = read_png(path, &error);
    ASSERT_EQ(want.width, kWidth) << error << " (run with KORVU_UPDATE_GOLDEN=1)";
    ASSERT_EQ(want.height, kHeight);
    // Both images must have the full frame size before the loop, which uses one index for both
    // pixel arrays.
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    int differing = 0, first = -1;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i]) {
            // Pixels are stored row by row: with a width of 640, index 1285 is reported as (5, 2).
            if (first < 0) first = int(i);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << name << ": first difference at (" << first % kWidth << ", " << first / kWidth
                            << "); KORVU_UPDATE_GOLDEN=1 rewrites " << path;
}

inline std::string golden_path(const std::string& name) {
    return std::string(KORVU_SOURCE_DIR) + "/tests/golden/graphics/" + name + ".png";
}

inline void expect_png_golden(const std::string& name, const FrameBuffer& frame) {
    const std::string path = golden_path(name);
    // Only the first character counts: "1" and "10" both update, while "0" or an empty value
    // compares.
    if (const char* u = std::getenv("KORVU_UPDATE_GOLDEN"); u && *u == '1') {
        ASSERT_EQ(write_png(frame, path), "");
        return;
    }
    // Palette indexes become RGB first, so a changed palette entry shows as a difference wherever
    // it is used.
    expect_same_pixels(name, path, rgb_of(frame));
}

// The same for a PNG a program wrote (korvu-run's --io-png); the update copies it.
inline void expect_png_file_golden(const std::string& name, const std::string& png) {
    const std::string path = golden_path(name);
    if (const char* u = std::getenv("KORVU_UPDATE_GOLDEN"); u && *u == '1') {
        // The bytes are copied undecoded, so an update run does not check that the PNG is
        // readable.
        std::filesystem::copy_file(png, path, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    std::string error;
    const RgbImage got = read_png(png, &error);
    ASSERT_TRUE(error.empty()) << png << ": " << error;
    expect_same_pixels(name, path, got);
}

}  // namespace korvu::graphics::test
