/*
 * Shows frames in a terminal as sixel images and reads keys and the mouse from the same terminal.
 * terminal_shows_sixel asks whether it can; a SixelPresenter takes over the screen and input mode
 * until it is destroyed. present scales a frame to the window, encodes and writes it, and notes
 * the sizes that take_input needs to turn mouse cells into frame pixels. Input bytes gather in
 * pending_, are decoded piece by piece into input_, and are read from there.
 */
#include "graphics/sixel.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sixel.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/keys.h"

namespace korvu::graphics {

namespace {

// A write may take just part of the bytes, so it goes on with the rest; a signal leads to another
// try, while another error drops what is left without a report.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(size_t(n));
    }
}

// Waits up to `timeout_ms` for input on `fd` and appends what is there; false on nothing.
bool read_some(int fd, std::string& out, int timeout_ms) {
    struct pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, size_t(n));
    return true;
}

bool make_raw(int fd, struct termios& saved) {
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return false;
    struct termios raw = saved;
    // Bytes come without waiting for Enter and are not echoed onto the picture. ISIG is left as it
    // was, so Ctrl-C can still interrupt.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // Without this the terminal driver could turn Enter's 13 into 10.
    raw.c_iflag &= ~tcflag_t(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

int collect(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, size_t(size));
    return size;
}

}  // namespace

// Looks for the parameter 4 in a reply to the device attributes query: ESC [ ? 62 ; 4 ; 6 c is
// split into 62, 4 and 6 and gives true. Whole parameters are compared, so 64 does not count, and
// bytes that came ahead of the reply are skipped.
bool da1_reports_sixel(std::string_view reply) {
    const size_t start = reply.find("\x1b[?");
    if (start == std::string_view::npos) return false;
    const size_t end = reply.find('c', start);
    if (end == std::string_view::npos) return false;
    std::string_view params = reply.substr(start + 3, end - start - 3);
    while (!params.empty()) {
        const size_t semi = params.find(';');
        if (params.substr(0, semi) == "4") return true;
        if (semi == std::string_view::npos) break;
        params.remove_prefix(semi + 1);
    }
    return false;
}

bool terminal_shows_sixel(int in_fd, int out_fd, int timeout_ms) {
    if (!isatty(out_fd)) return false;
    struct termios saved;
    if (!make_raw(in_fd, saved)) return false;
    write_all(out_fd, "\x1b[c");
    std::string reply;
    // One deadline for the whole reply: pieces that trickle in do not extend the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const size_t start = reply.find("\x1b[?");
        if (start != std::string::npos && reply.find('c', start) != std::string::npos) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_some(in_fd, reply, int(left.count()))) break;
    }
    tcsetattr(in_fd, TCSANOW, &saved);
    return da1_reports_sixel(reply);
}

std::string encode_sixel(const std::vector<uint8_t>& pixels, int width, int height,
                         const std::array<uint32_t, 16>& colours) {
    std::string out;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, collect, &out, nullptr)) &&
              SIXEL_SUCCEEDED(sixel_dither_new(&dither, 16, nullptr));
    if (ok) {
        unsigned char palette[16 * 3];
        for (size_t i = 0; i < 16; ++i) {
            palette[3 * i] = uint8_t(colours[i] >> 16);
            palette[3 * i + 1] = uint8_t(colours[i] >> 8);
            palette[3 * i + 2] = uint8_t(colours[i]);
        }
        sixel_dither_set_palette(dither, palette);
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        std::vector<uint8_t> copy = pixels;  // the encoder takes them writable
        ok = SIXEL_SUCCEEDED(sixel_encode(copy.data(), width, height, 1, dither, output));
    }
    if (dither) sixel_dither_unref(dither);
    if (output) sixel_output_unref(output);
    return ok ? out : std::string();
}

std::string encode_sixel(const FrameBuffer& frame) {
    return encode_sixel(frame.pixels, kWidth, kHeight, frame.palette());
}

std::vector<uint8_t> fit_frame(const FrameBuffer& frame, int width, int height, int& out_w, int& out_h) {
    const double scale = std::min({1.0, double(width) / kWidth, double(height) / kHeight});
    out_w = std::max(1, int(kWidth * scale));
    out_h = std::max(1, int(kHeight * scale));
    if (out_w == kWidth && out_h == kHeight) return frame.pixels;
    std::vector<uint8_t> out(size_t(out_w) * size_t(out_h));
    for (int y = 0; y < out_h; ++y) {
        // The block of source pixels behind an output pixel, at least one high and wide: at half
        // size row 5 takes source rows 10 and 11.
        const int y0 = y * kHeight / out_h, y1 = std::max(y0 + 1, (y + 1) * kHeight / out_h);
        for (int x = 0; x < out_w; ++x) {
            const int x0 = x * kWidth / out_w, x1 = std::max(x0 + 1, (x + 1) * kWidth / out_w);
            std::array<int, 16> votes{};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t c = frame.at(sx, sy) & 15;
                    // Other colours count double against colour 0, so thin lines survive: in a 2 x
                    // 2 block two line pixels win 4 to 2. A tie goes to the lowest colour number.
                    votes[c] += c == 0 ? 1 : 2;
                }
            out[size_t(y) * size_t(out_w) + size_t(x)] =
                uint8_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
        }
    }
    return out;
}

SixelPresenter::SixelPresenter(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    saved_ok_ = make_raw(in_fd_, saved_);
    // The alternate screen, cleared, no cursor.
    write_all(out_fd_, "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l");
}

SixelPresenter::~SixelPresenter() {
    if (pointer_on_) write_all(out_fd_, "\x1b[?1006l\x1b[?1002l");
    write_all(out_fd_, "\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l");
    if (saved_ok_) tcsetattr(in_fd_, TCSANOW, &saved_);
}

Point frame_point_of_cell(int col, int row, int cell_w, int cell_h, int image_w, int image_h) {
    // The middle of the cell, counted from 0: column 10 and row 5 of 8 x 16 cells is (84, 88),
    // which a 320 x 240 image maps to (168, 176) in the frame.
    const long x = long(col) * cell_w + cell_w / 2, y = long(row) * cell_h + cell_h / 2;
    return {int(x * kWidth / std::max(1, image_w)), int(y * kHeight / std::max(1, image_h))};
}

void SixelPresenter::present(const FrameBuffer& frame) {
    struct winsize ws{};
    int width = kWidth, height = kHeight;
    // A terminal may report no pixel size; the frame then keeps its 640 x 480 and the cell sizes
    // stay as they were.
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_row > 1) {
        width = ws.ws_xpixel;
        // Above the last row: an image reaching it would scroll the screen.
        height = ws.ws_ypixel - ws.ws_ypixel / ws.ws_row;
        if (ws.ws_col > 0) cell_w_ = std::max(1, ws.ws_xpixel / ws.ws_col);
        cell_h_ = std::max(1, ws.ws_ypixel / ws.ws_row);
    }
    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = fit_frame(frame, width, height, w, h);
    image_w_ = w, image_h_ = h;
    write_all(out_fd_, "\x1b[H" + encode_sixel(pixels, w, h, frame.palette()));
}

bool SixelPresenter::take_input(int timeout_ms) {
    if (!input_.empty()) return true;
    if (pending_.empty() && !read_some(in_fd_, pending_, timeout_ms)) return false;
    // All that has come: a run of drags is then one.
    while (!pending_.empty()) {
        platform::Decoded d = platform::decode_input(pending_, false);
        // The rest of a sequence follows at once; a lone Esc is the Esc key.
        if (d.status == platform::Decoded::incomplete) {
            if (!input_.empty()) break;  // taken when its rest has come
            if (read_some(in_fd_, pending_, 50)) continue;
            d = platform::decode_input(pending_, true);
        }
        // At least one byte goes each time, so the loop moves on even when the decoder used none.
        pending_.erase(0, std::max<size_t>(d.used, 1));
        if (d.status == platform::Decoded::key) {
            const int c = platform::key::chr(d.code);
            // A code without a character is dropped, and 10 becomes 13, so that both count as
            // Enter.
            if (c != 0) input_.key(c == 10 ? 13 : c);
        } else if (d.status == platform::Decoded::mouse && pointer_on_ && d.report.button == 0) {
            using R = platform::MouseReport;
            if (d.report.kind == R::wheel) continue;
            const Point p = frame_point_of_cell(d.report.col, d.report.row, cell_w_, cell_h_, image_w_, image_h_);
            const auto kind = d.report.kind == R::press     ? PointerEvent::press
                              : d.report.kind == R::release ? PointerEvent::release
                                                            : PointerEvent::drag;
            input_.pointer({kind, p.x, p.y});
        }
    }
    return !input_.empty();
}

bool SixelPresenter::key_waiting(int timeout_ms) { return take_input(timeout_ms); }

int SixelPresenter::read_key() {
    while (input_.empty()) {
        // Waits without limit for bytes; take_input may still queue nothing, as for a wheel turn,
        // and then the loop waits again.
        if (pending_.empty() && !read_some(in_fd_, pending_, -1)) return -1;  // the terminal went away
        take_input(0);
    }
    return input_.read_key();
}

bool SixelPresenter::enable_pointer() {
    // Mode 1002 reports presses, releases and moves with a button held; 1006 sends positions as
    // decimal numbers, which sets no limit at high columns. The destructor switches both off.
    write_all(out_fd_, "\x1b[?1002h\x1b[?1006h");
    pointer_on_ = true;
    return true;
}

bool SixelPresenter::read_pointer(PointerEvent& out) { return input_.read_pointer(out); }

}  // namespace korvu::graphics
