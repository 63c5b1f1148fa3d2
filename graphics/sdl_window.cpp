/*
 * Shows frames in an SDL window and gathers its keyboard and mouse events. present turns palette
 * indices into ARGB, uploads them to a texture and draws it; take_events moves SDL's events into
 * input_, from which key_waiting, read_key and read_pointer answer. present also takes events, so
 * the window keeps responding while a program just draws. open hands out a window only once its
 * renderer and texture exist, and the other methods rely on that.
 */
#include "graphics/sdl_window.h"

#include <SDL.h>

#include <cstdlib>
#include <vector>

namespace korvu::graphics {

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> argb = std::vector<uint32_t>(size_t(kWidth) * kHeight);
};

// Without a display SDL falls back to an off-screen window nobody sees; a driver named in
// SDL_VIDEODRIVER is taken as asked.
bool SdlWindow::display_named() {
    return std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, std::string* error) {
    if (!display_named()) {
        if (error) *error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
    if (impl->window) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (impl->renderer)
        impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          kWidth, kHeight);
    // Each step above runs only if the one before it worked, so a missing texture stands for a
    // failure of any of them. The error text is copied before the clean-up, whose SDL calls could
    // replace it.
    if (!impl->texture) {
        if (error) *error = SDL_GetError();
        if (impl->renderer) SDL_DestroyRenderer(impl->renderer);
        if (impl->window) SDL_DestroyWindow(impl->window);
        SDL_Quit();
        return nullptr;
    }
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlWindow::~SdlWindow() {
    SDL_DestroyTexture(impl_->texture);
    SDL_DestroyRenderer(impl_->renderer);
    SDL_DestroyWindow(impl_->window);
    SDL_Quit();
}

void SdlWindow::present(const FrameBuffer& frame) {
    const auto palette = frame.palette();
    // The mask keeps the index within 16 colours, and the top byte makes the pixel opaque:
    // 0x0000AA becomes 0xFF0000AA.
    for (size_t i = 0; i < impl_->argb.size(); ++i) impl_->argb[i] = 0xFF000000u | palette[frame.pixels[i] & 15];
    SDL_UpdateTexture(impl_->texture, nullptr, impl_->argb.data(), kWidth * 4);
    SDL_RenderClear(impl_->renderer);
    SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
    SDL_RenderPresent(impl_->renderer);
    take_events(0);
}

std::vector<uint32_t> SdlWindow::read_back() {
    std::vector<uint32_t> px(size_t(kWidth) * kHeight);
    SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), kWidth * 4);
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return px;
}

// Keys as characters: typed text as it is, Enter 13, Esc 27, Backspace 8, Tab 9; the left
// button once the pointer is asked for.
void SdlWindow::take_events(int timeout_ms) {
    SDL_Event e;
    // Only the first event is waited for; those after it are polled until none is left. An event
    // that gives no input also ends the wait, so key_waiting can answer false before its time is
    // up.
    bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) : SDL_PollEvent(&e);
    const auto key = [this](int c) { input_.key(c); };
    const auto pointer = [this](PointerEvent::Kind kind, int x, int y) { input_.pointer({kind, x, y}); };
    while (got) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            closed_ = true;
            key(27);
        } else if (e.type == SDL_TEXTINPUT) {
            // SDL gives the text as UTF-8, queued byte by byte; the cast keeps bytes from 128 up
            // positive, clear of the -1 of an empty queue.
            for (const char* c = e.text.text; *c; ++c) key(uint8_t(*c));
        } else if (e.type == SDL_KEYDOWN) {
            // Keys that produce no text event; a letter listed here would be queued twice.
            switch (e.key.keysym.sym) {
                case SDLK_RETURN: case SDLK_KP_ENTER: key(13); break;
                case SDLK_ESCAPE: key(27); break;
                case SDLK_BACKSPACE: key(8); break;
                case SDLK_TAB: key(9); break;
                default: break;
            }
        } else if (pointer_on_ && e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
            button_down_ = true;
            pointer(PointerEvent::press, e.button.x, e.button.y);
        } else if (pointer_on_ && e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
            button_down_ = false;
            pointer(PointerEvent::release, e.button.x, e.button.y);
        } else if (pointer_on_ && button_down_ && e.type == SDL_MOUSEMOTION) {
            pointer(PointerEvent::drag, e.motion.x, e.motion.y);
        }
        got = SDL_PollEvent(&e);
    }
}

bool SdlWindow::key_waiting(int timeout_ms) {
    if (input_.empty()) take_events(timeout_ms);
    return !input_.empty();
}

int SdlWindow::read_key() {
    while (input_.empty() && !closed_) take_events(100);
    // The queue is still empty here only after a close; Esc is then given on each call, so a
    // program waiting for a key can end.
    return input_.empty() ? 27 : input_.read_key();
}

bool SdlWindow::enable_pointer() {
    pointer_on_ = true;
    return true;
}

bool SdlWindow::read_pointer(PointerEvent& out) { return input_.read_pointer(out); }

}  // namespace korvu::graphics
