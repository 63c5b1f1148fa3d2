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

// Keys as characters: typed text as it is, Enter 13, Esc 27, Backspace 8, Tab 9.
void SdlWindow::take_events(int timeout_ms) {
    SDL_Event e;
    bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) : SDL_PollEvent(&e);
    while (got) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            closed_ = true;
            keys_ += char(27);
        } else if (e.type == SDL_TEXTINPUT) {
            keys_ += e.text.text;
        } else if (e.type == SDL_KEYDOWN) {
            switch (e.key.keysym.sym) {
                case SDLK_RETURN: case SDLK_KP_ENTER: keys_ += char(13); break;
                case SDLK_ESCAPE: keys_ += char(27); break;
                case SDLK_BACKSPACE: keys_ += char(8); break;
                case SDLK_TAB: keys_ += char(9); break;
                default: break;
            }
        }
        got = SDL_PollEvent(&e);
    }
}

bool SdlWindow::key_waiting(int timeout_ms) {
    if (keys_.empty()) take_events(timeout_ms);
    return !keys_.empty();
}

int SdlWindow::read_key() {
    while (keys_.empty() && !closed_) take_events(100);
    if (keys_.empty()) return 27;
    const int c = uint8_t(keys_[0]);
    keys_.erase(0, 1);
    return c;
}

}  // namespace korvu::graphics
