/*
 * Prepares a debugger's machine for the first instruction of a program. launch() gets memory,
 * checks the chip settings, resets, loads the board's images and then the program, sets the pins
 * and finally chooses pc. A step that fails returns at once and undoes nothing, so after false the
 * machine may be partly set up. address_of() resolves a start given as text, and needs the
 * program's labels to be loaded by then.
 */
#include "debug/launch.h"

#include <cctype>

#include "cpu/format.h"
#include "loader/external_memory.h"
#include "loader/program_file.h"

namespace korvu::debug {

namespace {

std::optional<uint16_t> hex(std::string_view s) {
    if (s.empty() || s.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v << 4 | unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return uint16_t(v);
}

}  // namespace

// A bare word is tried as a label before it is read as hexadecimal: with a label BEEF, "BEEF"
// gives the label's address and "$BEEF" the number. Without a label of that name, "100" means
// $100, not decimal 100.
std::optional<uint16_t> address_of(const Program& program, std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() > 1 && text[0] == '$') return hex(text.substr(1));
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return hex(text.substr(2));
    if (std::optional<uint16_t> at = program.labels().find(text)) return at;
    return hex(text);
}

bool launch(Debugger& d, const LaunchSettings& s, std::string& error) {
    Machine& m = d.m;
    d.restart();
    if (m.allocated()) m.mm(0, 0, 3);
    m.mm(0, 0, 2);
    if (!m.allocated()) {
        error = "the simulated memory could not be allocated";
        return false;
    }
    // A negative fill leaves memory as it is. The counter is wider than an address because a
    // 16-bit one would wrap after 0xFFFF and never end the loop.
    if (s.fill >= 0)
        for (uint32_t a = 0; a <= 0xFFFF; ++a) m.poke(uint16_t(a), uint8_t(s.fill));
    if (!m.place_eeprom(s.config)) {
        error = format("CONFIG %02X places no EEPROM this chip knows", s.config);
        return false;
    }
    if (!s.external.empty() && s.chip_mode != ChipMode::expanded && s.chip_mode != ChipMode::test) {
        error = "\"map\" needs \"mode\" expanded or test: only they have the expanded bus";
        return false;
    }
    if (std::string why = config_refusal(uint8_t(s.config), s.exact); !why.empty()) {
        error = why;
        return false;
    }
    m.clock_freq = s.clock;
    m.set_cycles(0);
    m.sp = 0;
    m.set_mode(s.exact ? ExecMode::exact : ExecMode::classic);  // the reset gives its register values
    m.set_chip_mode(s.chip_mode);
    m.pwr_reset();
    if (!map_external_memory(m, s.external, error)) return false;
    m.clear_eeprom_times();
    if (s.erase_eeprom) m.erase_eeprom();
    m.board_evb = s.exact && s.oc5_xirq;
    for (const std::string& image : s.images)
        if (std::string why; !load_program_file(m, image, true, {}, &why)) {
            error = "cannot read the board's image " + image + ": " + why;
            return false;
        }
    if (!d.program.load(m, m.host, s.files, error)) return false;
    for (const PinChange& p : s.pins) m.set_pin(p.pin, p.value);
    if (!s.start.empty()) {
        const std::optional<uint16_t> at = address_of(d.program, s.start);
        if (!at) {
            error = "the start " + s.start + " is no address and no label of the program";
            return false;
        }
        m.pc = *at;
    } else if (d.program.entry()) {  // an ELF program starts at its entry point
        m.pc = *d.program.entry();
    } else {
        m.pc = 0xFFFE;
        if (s.through_vector) m.step();  // the vector fetch
    }
    // Done after the possible vector fetch, so qq equals the starting pc whichever branch chose
    // it.
    m.qq = m.pc;
    return true;
}

}  // namespace korvu::debug
