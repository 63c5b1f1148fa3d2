// Compares a graphics screen with tests/golden/graphics/<name>.png pixel for pixel;
// KORVU_UPDATE_GOLDEN=1 rewrites the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "graphics/png.h"

namespace korvu::graphics::test {

// Turns the frame into RGB pixels and counts those that differ from the stored picture, or in
// update mode writes the file and compares nothing; a failed ASSERT leaves only this function, so
// the calling test goes on.
inline void expect_png_golden(const std::string& name, const FrameBuffer& frame) {
    const std::string path = std::string(KORVU_SOURCE_DIR) + "/tests/golden/graphics/" + name + ".png";
    if (const char* u = std::getenv("KORVU_UPDATE_GOLDEN"); u && *u == '1') {
        ASSERT_EQ(write_png(frame, path), "");
        return;
    }
    std::string error;
    const RgbImage want = read_png(path, &error);
    // A failed read gives width 0, so a missing file stops here, before want.pixels is indexed.
    ASSERT_EQ(want.width, kWidth) << error << " (run with KORVU_UPDATE_GOLDEN=1)";
    ASSERT_EQ(want.height, kHeight);
    const RgbImage got = rgb_of(frame);
    int differing = 0, first = -1;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i]) {
            if (first < 0) first = int(i);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << name << ": first difference at (" << first % kWidth << ", " << first / kWidth
                            << "); KORVU_UPDATE_GOLDEN=1 rewrites " << path;
}

}  // namespace korvu::graphics::test
