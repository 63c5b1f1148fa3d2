/*
 * Each pass looks for a key before the mouse, compares the pointer with the place kept from the
 * last pass, and sleeps until input when nothing counts.
 */
#include "ui/pointer.h"

namespace korvu::ui {

PointerEvent PointerReader::next(bool report_moves) {
    if (!con_.mouse_present) return {con_.read_key()};
    for (;;) {
        if (con_.peek_key() != 0) return {con_.read_key()};
        const unsigned pressed = unsigned(con_.m_readloc());
        const int x = con_.mse_xin, y = con_.mse_yin;
        const bool moved = x != x_ || y != y_;
        x_ = x;
        y_ = y;
        if (pressed || (report_moves && moved)) return {0, pressed, x, y, moved};
        con_.platform.wait_input(-1);
    }
}

}  // namespace korvu::ui
