// Sixel graphics in the terminal: the probe for a terminal that shows them, the encoding of a
// frame, and a presenter that draws frames over the terminal's alternate screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

#include "graphics/graphics.h"
#include "graphics/input_queue.h"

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

// The frame's pixel under the middle of terminal cell (col, row) (0-based), for an image of
// `image_w` x `image_h` pixels showing the frame at the screen's top left, in cells of
// `cell_w` x `cell_h` pixels.
Point frame_point_of_cell(int col, int row, int cell_w, int cell_h, int image_w, int image_h);

// Draws on the terminal's alternate screen, the image at its top left (shrunk to the
// terminal's size in pixels when it reports one and the picture would not fit above its last
// row), and reads keys typed there (raw, no echo): characters as they are, Enter 13, keys
// without a character and other escape sequences dropped, a lone Esc 27. Asked for the
// pointer, it turns on the terminal's mouse reports (xterm's button-event tracking, SGR form)
// and gives the left button's presses, releases and drags in the frame's pixels; a terminal
// that does not say its size in pixels is taken as cells of 8 x 16. The terminal comes back
// as it was (mouse reports off) when the presenter goes.
class SixelPresenter final : public Presenter {
public:
    SixelPresenter(int in_fd, int out_fd);
    ~SixelPresenter() override;
    SixelPresenter(const SixelPresenter&) = delete;
    SixelPresenter& operator=(const SixelPresenter&) = delete;

    void present(const FrameBuffer& frame) override;
    bool key_waiting(int timeout_ms) override;
    int read_key() override;
    bool enable_pointer() override;
    bool read_pointer(PointerEvent& out) override;

private:
    // Decodes what has come in into input_; waits up to `timeout_ms` for bytes when there
    // are none. False when no input is ready.
    bool take_input(int timeout_ms);
    int in_fd_;
    int out_fd_;
    bool saved_ok_ = false;
    struct termios saved_{};
    std::string pending_;  // bytes read and not yet decoded
    InputQueue input_;
    bool pointer_on_ = false;
    int cell_w_ = 8, cell_h_ = 16;           // of the terminal, as last seen
    int image_w_ = kWidth, image_h_ = kHeight;  // the frame as last drawn
};

}  // namespace korvu::graphics
