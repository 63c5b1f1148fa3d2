// Sixel graphics in the terminal: the probe for a terminal that shows them, the encoding of a
// frame, and a presenter that draws frames over the terminal's alternate screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

#include "graphics/graphics.h"

namespace korvu::graphics {

// Whether a reply to the primary device attributes request (ESC [ c), "ESC [ ? 62 ; 4 ; 22 c",
// lists 4 (sixel graphics) among its attributes.
bool da1_reports_sixel(std::string_view reply);

// Asks the terminal on `in_fd`/`out_fd` for its device attributes and waits up to
// `timeout_ms` for the reply; false when either is not a terminal or no reply names sixel.
// The terminal's modes are as before afterwards.
bool terminal_shows_sixel(int in_fd, int out_fd, int timeout_ms);

// `frame` as a sixel image (DCS ... ST) in its 16 colours, index for index. Empty when the
// encoder fails.
std::string encode_sixel(const FrameBuffer& frame);
// An image of `width` x `height` palette indices in the 16 colours of `palette` (0xRRGGBB).
std::string encode_sixel(const std::vector<uint8_t>& pixels, int width, int height,
                         const std::array<uint32_t, 16>& palette);

// `frame` shrunk to fit `width` x `height` pixels, keeping its shape (never enlarged): each
// pixel takes the colour that covers most of its part of the frame, drawn colours counting
// twice against colour 0, so that lines one pixel wide stay. Sets `out_w`, `out_h`.
std::vector<uint8_t> fit_frame(const FrameBuffer& frame, int width, int height, int& out_w, int& out_h);

// Draws on the terminal's alternate screen, the image at its top left (shrunk to the
// terminal's size in pixels when it reports one and the picture would not fit above its last
// row), and reads keys typed there (raw, no echo). The terminal comes back as it was when the
// presenter goes.
class SixelPresenter final : public Presenter {
public:
    SixelPresenter(int in_fd, int out_fd);
    ~SixelPresenter() override;
    SixelPresenter(const SixelPresenter&) = delete;
    SixelPresenter& operator=(const SixelPresenter&) = delete;

    void present(const FrameBuffer& frame) override;
    bool key_waiting(int timeout_ms) override;
    int read_key() override;

private:
    int in_fd_;
    int out_fd_;
    bool saved_ok_ = false;
    struct termios saved_{};
    std::string pending_;  // bytes read and not yet taken
};

}  // namespace korvu::graphics
