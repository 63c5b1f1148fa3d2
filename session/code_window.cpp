// The body of one displayed step and the code window: the trace line of each executed
// instruction (the simulator's text or the listing's source fields), the log lines, the
// register window refresh, and the layout of the code window beside the register, watch and
// global data windows.
#include <algorithm>
#include <string>

#include "session/code_text.h"
#include "session/session.h"

namespace korvu {

namespace {
// The bottom line of the code window: the window manager keeps the row inside the window, so
// this is the last line above the frame at either depth.
constexpr int kBottomRow = 20;
constexpr int64_t kHighlightCycles = 64;  // the first steps after reset are highlighted
}  // namespace

void Session::dinst(uint8_t opcode) {
    const bool shown = show_instructions;
    const bool logging = logs.printer || logs.disk_log;
    if (!shown && !logging) {  // a run: nothing to draw or write
        m.dinst_execute(opcode);
        m.dinst_finish();
        return;
    }
    con.attr = scr.colors.hi_lite;
    if (shown) scroll_code();
    m.dinst_execute(opcode);
    const bool vector_fetch = m.qq > 0xFFBF && m.text.kind == InsnText::vector;
    string_text = m.string();
    show_step_line(vector_fetch);
    if (logging) log_this_step();
    m.dinst_finish();
    con.attr = scr.colors.char_colors;
    if (shown) {
        const bool was = m.supervisor;
        m.supervisor = true;
        display_upd();
        scr.display_clock();
        scr.global_block_refresh();
        m.supervisor = was;
    }
}

void Session::show_step_line(bool vector_fetch) { draw_step(m.qq, m.branch_code, vector_fetch, true); }

void Session::draw_step(uint16_t qq, int branch_code, bool vector_fetch, bool ask) {
    const bool shown = show_instructions;
    const uint8_t colour = m.cycles < kHighlightCycles ? scr.colors.hi_lite : scr.colors.char_colors;
    auto print_bottom = [&](const std::string& line, int branch, uint8_t in = 0) {
        if (in == 0) in = colour;
        if (wm.is_open(wm.code) && wm._screen[std::size_t(wm.code)].attribute != in)
            wm.color_window(wm.code, in);
        wm.branch_code = branch;
        wm.locate_window(wm.code, kBottomRow, 1);
        wm.print_window(wm.code, line);
        wm.branch_code = 0;
    };
    source_fields_ = false;
    if (!listing.open()) {
        fields = {};
        if (shown) print_bottom(code_line(qq, string_text), branch_code);
        return;
    }
    const int n = listing.search_for(qq);
    if (vector_fetch && shown) {
        print_bottom(vector_line(qq, string_text), 0, scr.colors.hi_lite);  // as redraws show it
        if (n < 0) return;  // no source line to add: the vector line says it all
        scroll_code();
    }
    if (n < 0) {
        // No line for this address: the instruction as the machine reads it. Leaving the
        // program is asked about once; a "Y" holds until execution is back inside.
        fields = {};
        if (!vector_fetch && !outside_program_) {
            outside_program_ = true;
            if (ask) scr.error_panel(listing_outside_program, 0);
        }
        if (shown) print_bottom(code_line(qq, string_text), branch_code);
        return;
    }
    if (!vector_fetch) outside_program_ = false;
    const auto parsed = parse(listing.line(std::size_t(n)), listing.layout(), string_text);
    fields = parsed ? *parsed : SourceFields{};
    source_fields_ = true;
    if (parsed && shown) print_bottom(code_line(qq, fields), branch_code);
}

// A message left up over the code window would scroll with it.
void Session::scroll_code() {
    const bool lifted = scr.lift_message();
    wm.scroll_window(wm.code, 1, 0);
    if (lifted) scr.drop_message();
}

void Session::show_last_step() {
    if (!wm.is_open(wm.code)) return;
    string_text = m.string();
    const int n = listing.open() ? listing.search_for(m.qq) : -1;
    const auto parsed = n >= 0 ? parse(listing.line(std::size_t(n)), listing.layout(), string_text)
                               : std::optional<SourceFields>{};
    scroll_code();
    wm.color_window(wm.code, scr.colors.char_colors);
    wm.locate_window(wm.code, kBottomRow, 1);
    wm.print_window(wm.code, parsed ? code_line(m.qq, *parsed) : code_line(m.qq, string_text));
}

void Session::clear_code_window() {
    wm.clear_line_memory();
    wm.cls_window(wm.code);
    // The column separator, as a fresh window has it.
    const uint16_t saved = con.attr;
    con.attr = scr.colors.char_colors;
    con.locate(3, 11);
    con.v_bar(wm.code_screen_depth - 3, 179);
    con.attr = saved;
}

void Session::show_reset() {
    if (!wm.is_open(wm.code)) return;
    clear_code_window();
    // The instruction the program starts at, when the listing has it.
    const int n = listing.open() ? listing.search_for(m.pc) : -1;
    const auto parsed = n >= 0 ? parse(listing.line(std::size_t(n)), listing.layout()) : std::optional<SourceFields>{};
    if (!parsed) return;
    wm.color_window(wm.code, scr.colors.char_colors);
    wm.locate_window(wm.code, kBottomRow, 1);
    wm.print_window(wm.code, code_line(m.pc, *parsed));
}

void Session::log_this_step() {
    const LogRegisters r{m.a, m.b, m.x, m.y, m.pc, m.sp, m.cc};
    log_step(source_fields_ ? log_line(m.qq, fields, r) : log_line(m.qq, string_text, r));
}

void Session::display_upd() {
    lcd_panel.refresh();
    if (!wm.is_open(wm.reg)) return;
    const int w = wm.reg;
    auto at = [&](int row, int col, const std::string& s) {
        wm.locate_window(w, row, col);
        wm.print_window(w, s);
    };
    // A window closed since the last refresh may have put back old digits over any field.
    if (wm.closes != closes_shown_) {
        old_a_ = old_b_ = old_sp_ = old_x_ = old_y_ = old_cc_ = -1;
        closes_shown_ = wm.closes;
    }
    at(1, 6, ui::format("%04X", m.pc));
    if (m.sp != old_sp_) at(3, 6, ui::format("%04X", m.sp));
    if (m.a != old_a_) at(5, 6, ui::format("%02X", m.a));
    if (m.b != old_b_) at(6, 6, ui::format("%02X", m.b));
    if (m.a != old_a_ || m.b != old_b_) at(7, 6, ui::format("%04X", m.d()));
    if (m.x != old_x_) at(9, 6, ui::format("%04X", m.x));
    if (m.y != old_y_) at(10, 6, ui::format("%04X", m.y));
    if (m.cc != old_cc_) {
        const unsigned c = m.cc;
        at(13, 2, ui::format("%u%u%u%u %u%u%u%u", c >> 7 & 1, c >> 6 & 1, c >> 5 & 1, c >> 4 & 1,
                             c >> 3 & 1, c >> 2 & 1, c >> 1 & 1, c & 1));
    }
    at(16, 2, ui::cycle_count_text(m.cycles));
    registers_shown();
}

void Session::registers_shown() {
    closes_shown_ = wm.closes;
    old_a_ = m.a, old_b_ = m.b, old_sp_ = m.sp, old_x_ = m.x, old_y_ = m.y, old_cc_ = m.cc;
}

int Session::adjust_code_window(int kind) {
    scr.blank_clock();
    wm.close_window(wm.code);
    wm.code = -1;
    const bool reg_open = wm.is_open(wm.reg);
    const bool watch_open = wm.is_open(points.watchpoint);
    auto close_reg = [&] {
        wm.close_window(wm.reg);
        wm.reg = -1;
    };
    auto close_watch = [&] {
        wm.close_window(points.watchpoint);
        points.watchpoint = -1;
        sync_watchpoints();
    };
    auto redraw_reg = [&] {
        close_reg();
        con.attr = scr.colors.char_colors;
        scr.reg_display();
        registers_shown();
    };
    auto redraw_watch = [&] {
        close_watch();
        con.attr = scr.colors.char_colors;
        watch_display();
    };
    int result = 0;
    switch (kind) {
    case 0:
        if (reg_open && watch_open) {
            points.wp_ty = 57, points.wp_by = 79;
            close_reg();
            redraw_watch();
            wm.right_margin = 56;
            result = 1;
        } else if (reg_open) {
            close_reg();
            wm.right_margin = 79;
            result = 1;
        } else if (watch_open) {
            redraw_watch();
            scr.reg_ty = 44, scr.reg_by = 56;
            wm.right_margin = 43;
        } else {
            scr.reg_ty = 67, scr.reg_by = 79;
            wm.right_margin = 66;
        }
        break;
    case 1:
        if (watch_open && reg_open) {
            scr.reg_ty = 67, scr.reg_by = 79;
            close_watch();
            redraw_reg();
            wm.right_margin = 66;
            result = 1;
        } else if (watch_open) {
            close_watch();
            wm.right_margin = 79;
            result = 1;
        } else if (reg_open) {
            redraw_reg();
            points.wp_ty = 44, points.wp_by = 66;
            wm.right_margin = 43;
        } else {
            points.wp_ty = 57, points.wp_by = 79;
            wm.right_margin = 56;
        }
        break;
    case kRelayout:
    case 3: break;  // the serial window: laid out below, over the global data window if open
    default:
        if (wm.is_open(scr.global)) {
            wm.close_window(scr.global);
            scr.global = -1;
            wm.code_screen_depth = 22;
            if (reg_open) redraw_reg();
            if (watch_open) redraw_watch();
        } else {
            wm.code_screen_depth = 19;
        }
        break;
    }
    // The serial window keeps the rows under the code window, above the global data window;
    // the LCD panel those above the serial window, while the code window keeps a few rows.
    const bool global_after = kind == 2 ? wm.code_screen_depth == 19 : scr.block_enabled;
    serial.hide();
    lcd_panel.hide();
    const int serial_bottom = windows_bottom(global_after);
    const int serial_at = serial.top_for(serial_bottom);
    const int above_serial = serial_wanted_ ? serial_at - 1 : serial_bottom;
    const devices::Lcd* lcd = lcd_wanted() ? board_lcd() : nullptr;
    constexpr int kCodeRowsKept = 3;  // of text, between the code window's frame rows
    const int lcd_at = lcd ? above_serial - LcdPanel::rows(*lcd) + 1 : 0;
    if (lcd && lcd_at - 1 - 3 < kCodeRowsKept) lcd = nullptr;
    wm.code_screen_depth = lcd ? lcd_at - 1 : above_serial;
    con.attr = scr.colors.frame_colors;
    wm.code = wm.open_window(2, 3, wm.code_screen_depth, wm.right_margin, false);
    if (wm.code < 0) scr.error_panel("Failure opening code window", 1);
    wm.color_window(wm.code, scr.colors.char_colors);
    // The column separator's joins with the frame, as the first drawing made them.
    con.locate(2, 11);
    con.qprint(209);
    con.locate(wm.code_screen_depth, 11);
    con.qprint(207);
    con.attr = scr.colors.hi_lite;
    con.locate(2, 30);
    // Beside the register and watch windows the title is cut at the frame's corner: drawn
    // whole it would run over the top frame of the window to the right.
    std::string title = "< Instruction Window >";
    title.resize(std::min(title.size(), size_t(std::max(0, wm.right_margin - 30))));
    con.qprintf(title);
    con.attr = scr.colors.char_colors;
    wm.restore_text();
    if (serial_wanted_) serial.show(serial_at, serial_bottom, wm.right_margin);
    if (lcd) lcd_panel.show(lcd_at, wm.right_margin, *lcd);
    if (kind != 2) scr.display_clock();
    return result;
}

void Session::display() {
    if (adjust_code_window(0) == 1) return;
    con.attr = scr.colors.char_colors;
    if (wm.is_open(wm.reg)) scr.error_panel("REG already allocated", 1);
    scr.reg_display();
    registers_shown();
}

void Session::block_display_manager() {
    if (scr.block_enabled) {
        adjust_code_window(2);
        scr.block_enabled = false;
        return;
    }
    if (scr.block_define() == 0) return;
    adjust_code_window(2);
    scr.block_enabled = true;
    scr.block_display();
}

}  // namespace korvu
