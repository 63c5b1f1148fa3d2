// An SDL2 window of 640 x 480 showing the frames, and the keys typed into it.
#pragma once

#include <memory>
#include <string>

#include "graphics/graphics.h"
#include "graphics/input_queue.h"

namespace korvu::graphics {

class SdlWindow final : public Presenter {
public:
    // Opens the window titled `title`; nullptr with `error` set when there is no display
    // (neither DISPLAY nor WAYLAND_DISPLAY is set, unless SDL_VIDEODRIVER names a driver) or
    // SDL cannot make a window on it.
    static std::unique_ptr<SdlWindow> open(const std::string& title, std::string* error = nullptr);
    // Whether there is a display to try a window on (the first of open's two conditions).
    static bool display_named();
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void present(const FrameBuffer& frame) override;
    bool key_waiting(int timeout_ms) override;
    int read_key() override;
    // The left button's presses, releases and drags, in the window's pixels (the frame's).
    bool enable_pointer() override;
    bool read_pointer(PointerEvent& out) override;

    // The window's pixels as last presented, read back from the renderer (0xRRGGBB).
    std::vector<uint32_t> read_back();
    // Whether the window was closed by its user (a close then also counts as Esc).
    bool closed() const { return closed_; }

private:
    struct Impl;
    explicit SdlWindow(std::unique_ptr<Impl> impl);
    void take_events(int timeout_ms);

    std::unique_ptr<Impl> impl_;
    InputQueue input_;
    bool pointer_on_ = false, button_down_ = false;
    bool closed_ = false;
};

}  // namespace korvu::graphics
