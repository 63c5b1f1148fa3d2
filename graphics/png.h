// PNG files of the graphics screen: written for tests and on request, read back by tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"

namespace korvu::graphics {

// Writes `frame` as a 640 x 480 PNG of its 16 colours. Empty on success, else the reason.
std::string write_png(const FrameBuffer& frame, const std::string& path);

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row after row
};

// Reads any PNG as 0xRRGGBB pixels; empty (width 0) with `error` set when it cannot.
RgbImage read_png(const std::string& path, std::string* error = nullptr);

// The pixels `frame` shows, as read_png would give them back.
RgbImage rgb_of(const FrameBuffer& frame);

// Writes every frame presented to it as DIR/frame-0001.png, frame-0002.png, ...; takes no
// keys. For unattended runs. `frames_before` carries the numbering on from an earlier
// presenter on the same DIR (a program that leaves and enters graphics mode again).
class PngPresenter final : public Presenter {
public:
    explicit PngPresenter(std::string dir, int frames_before = 0) : dir_(std::move(dir)), count_(frames_before) {}
    void present(const FrameBuffer& frame) override;
    int frames() const { return count_; }
    // The reason the last frame could not be written, empty when all went well.
    const std::string& error() const { return error_; }

private:
    std::string dir_;
    int count_ = 0;
    std::string error_;
};

}  // namespace korvu::graphics
