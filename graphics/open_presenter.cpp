/*
 * Tries the SDL window first and turns to the terminal only when that gives nullptr; the sixel
 * probe finishes before a SixelPresenter is built on the same descriptors.
 */
#include "graphics/open_presenter.h"

#include "graphics/sdl_window.h"
#include "graphics/sixel.h"

namespace korvu::graphics {

std::unique_ptr<Presenter> open_presenter(const PresenterChoice& choice, int& result) {
    result = gr_ok;
    if (choice.window)
        if (auto w = SdlWindow::open(choice.title)) return w;
    if (choice.sixel && terminal_shows_sixel(choice.in_fd, choice.out_fd, choice.probe_timeout_ms))
        return std::make_unique<SixelPresenter>(choice.in_fd, choice.out_fd);
    result = gr_not_detected;
    return nullptr;
}

}  // namespace korvu::graphics
