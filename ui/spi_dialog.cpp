/*
 * Turns the state of the SPI into lines of text and shows them in a window until a key is pressed.
 * `spi_state_lines` does the reading and formatting and touches no screen; `spi_dialog` opens the
 * window, prints those lines one to a row and puts the console colour and help topic back. The
 * lines are built once, before the wait for the key, so the window shows a snapshot.
 */
#include "ui/spi_dialog.h"

#include "cpu/format.h"

namespace korvu::ui {

namespace {

constexpr int kTop = 3, kLeft = 10, kBottom = 22, kRight = 70;
constexpr int kHelp = 25;  // the External Events topic, where the dialog is reached
// Fills the window exactly: in chip-exact mode 8 lines, the heading and 8 frames make 17, printed
// on window rows 2 to 18, and row 18 is the last above the bottom border (22 - 3 = 19). With one
// more, `locate_window` would hold it on row 18, over the line before.
constexpr std::size_t kFramesShown = 8;

// Each entry starts with two spaces, so the result can follow a register's value directly: 0x50
// with masks A = 0x40 and B = 0x20 gives "  A 1  B 0".
std::string flags(uint8_t v, std::initializer_list<std::pair<const char*, uint8_t>> bits) {
    std::string s;
    for (const auto& [name, bit] : bits) s += format("  %s %d", name, (v & bit) ? 1 : 0);
    return s;
}

}  // namespace

std::vector<std::string> spi_state_lines(Machine& m, const std::deque<SpiFrame>& recent, std::size_t shown) {
    const uint16_t base = m.reg_base;
    const uint8_t spcr = m.peek(uint16_t(base + reg::SPCR)), spsr = m.peek(uint16_t(base + reg::SPSR)),
                  spdr = m.peek(uint16_t(base + reg::SPDR));
    std::vector<std::string> out;
    if (!m.exact()) {
        out.push_back("The SPI runs in the chip-exact mode; in the classic");
        out.push_back("mode its registers are plain bytes:");
        out.push_back(format("SPCR $%02X   SPSR $%02X   SPDR $%02X", spcr, spsr, spdr));
        return out;
    }
    out.push_back(format("SPCR $%02X", spcr) + flags(spcr, {{"SPIE", spi::SPIE}, {"SPE", spi::SPE}, {"DWOM", spi::DWOM},
                                                           {"MSTR", spi::MSTR}, {"CPOL", spi::CPOL}, {"CPHA", spi::CPHA}}));
    static constexpr const char* rates[4] = {"E/2", "E/4", "E/16", "E/32"};
    // The enable bit is tested first, so MSTR counts only while SPE is set. The rate comes from
    // the low two bits of SPCR in every case, also when off or slave.
    out.push_back(format("          %s, rate %s, %lld cycles a byte", !(spcr & spi::SPE) ? "off" : (spcr & spi::MSTR) ? "master" : "slave",
                         rates[spcr & 3], static_cast<long long>(8 * spi::bit_cycles[spcr & 3])));
    out.push_back(format("SPSR $%02X", spsr) + flags(spsr, {{"SPIF", spi::SPIF}, {"WCOL", spi::WCOL}, {"MODF", spi::MODF}}));
    out.push_back(format("SPDR $%02X  the last byte received", spdr));
    if (!m.spi.busy)
        out.push_back("Transfer  none under way");
    else if (m.spi.chip_master)
        out.push_back(format("Transfer  $%02X going out, done at cycle %lld", m.spi.shifter, static_cast<long long>(m.spi.end)));
    else
        out.push_back(format("Transfer  $%02X coming in, done at cycle %lld", m.spi.incoming, static_cast<long long>(m.spi.end)));
    const uint8_t d = m.port_levels(Port::D);
    out.push_back(format("Pins      SS %d  SCK %d  MOSI %d  MISO %d", d >> 5 & 1, d >> 4 & 1, d >> 3 & 1, d >> 2 & 1));
    // Stays empty, and prints as "none", without wiring or when the log is the only part. A list
    // too long for the window is cut by `print_window`, not wrapped.
    std::string parts;
    if (m.wiring)
        for (const Part* p : m.wiring->parts()) {
            if (p->name() == "spi-log") continue;
            parts += (parts.empty() ? "" : ", ") + p->name();
            // One hex digit for every four outputs, rounded up: 8 outputs take 2 digits, 9 take 3.
            if (p->output_count() > 0) parts += format(" $%0*X", (p->output_count() + 3) / 4, p->outputs());
        }
    out.push_back("Parts     " + (parts.empty() ? std::string("none") : parts));
    out.push_back("");
    if (recent.empty()) {
        out.push_back("No byte exchanged since the reset.");
        return out;
    }
    out.push_back(format("%-12s %18s    %3s   %3s", "The last", "at cycle", "out", " in"));
    // Compared before subtracting, since the sizes are unsigned and would wrap: 20 frames with
    // `shown` 8 start at 12, while 5 frames start at 0.
    const std::size_t from = recent.size() > shown ? recent.size() - shown : 0;
    for (std::size_t i = from; i < recent.size(); ++i) {
        const SpiFrame& f = recent[i];
        // Out and in are as the chip sees them: a master sends on MOSI, a slave on MISO, so the
        // two bytes change places.
        out.push_back(format("  %-10s %18lld    $%02X   $%02X", f.chip_master ? "as master" : "as slave",
                             static_cast<long long>(f.start), f.chip_master ? f.mosi : f.miso, f.chip_master ? f.miso : f.mosi));
    }
    return out;
}

void spi_dialog(SimScreen& scr, Machine& m, const std::deque<SpiFrame>& recent) {
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(kTop, kLeft, kBottom, kRight, true, "Insufficient memory to open SPI window");
    scr.help.set_help_id(kHelp);
    wm.locate_window(w, 0, 26);
    wm.print_window(w, "SPI");
    con.attr = scr.colors.window_frame;
    // Written through the console because `locate_window` stops one row above the bottom border,
    // where this text belongs.
    con.locate(kBottom, kLeft + 19);
    con.qprintf("Press any key to exit");
    wm.color_window(w, scr.colors.window_character_colors);
    const std::vector<std::string> lines = spi_state_lines(m, recent, kFramesShown);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        wm.locate_window(w, int(i) + 2, 2);
        wm.print_window(w, lines[i]);
    }
    con.hide_cursor();
    con.read_key();
    wm.close_window(w);
    con.attr = saved_attr;
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
