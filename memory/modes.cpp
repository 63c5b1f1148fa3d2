// The chip's modes in the chip-exact mode: the mode pins read at reset, HPRIO's mode bits and
// their write rules, the expanded bus with its external memory, and the download that a
// bootstrap host sends the loader.
#include <algorithm>
#include <charconv>

#include "cpu/format.h"
#include "cpu/machine.h"
#include "memory/boot_rom.h"

namespace korvu {

namespace {

constexpr uint8_t RBOOT = 0x80, SMOD = 0x40, MDA = 0x20, IRV = 0x10;
constexpr uint16_t ram_size = 0x200;  // the on-chip RAM (MC68HC11E9)

constexpr const char* mode_names[] = {"single", "expanded", "bootstrap", "test"};

}  // namespace

const char* chip_mode_name(ChipMode mode) { return mode_names[int(mode)]; }

bool parse_chip_mode(std::string_view name, ChipMode& out) {
    for (int i = 0; i < 4; ++i)
        if (name == mode_names[i]) {
            out = ChipMode(i);
            return true;
        }
    return false;
}

bool parse_external_range(std::string_view text, ExternalRange& out, std::string& error) {
    auto address = [](std::string_view s, uint16_t& v) {
        if (!s.empty() && s[0] == '$') s.remove_prefix(1);
        unsigned n = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 16);
        if (s.empty() || s.size() > 4 || ec != std::errc() || end != s.data() + s.size()) return false;
        v = uint16_t(n);
        return true;
    };
    const std::size_t dash = text.find('-'), eq = text.find('=');
    if (dash == std::string_view::npos || eq == std::string_view::npos || eq < dash) {
        error = "not ADDR-ADDR=ram or ADDR-ADDR=rom:FILE";
        return false;
    }
    ExternalRange r;
    if (!address(text.substr(0, dash), r.first) || !address(text.substr(dash + 1, eq - dash - 1), r.last)) {
        error = "the addresses are 1 to 4 hexadecimal digits";
        return false;
    }
    if (r.last < r.first) {
        error = "the range ends before it starts";
        return false;
    }
    const std::string_view kind = text.substr(eq + 1);
    if (kind == "ram") {
        r.rom = false;
    } else if (kind.substr(0, 4) == "rom:" && kind.size() > 4) {
        r.rom = true;
        r.file = std::string(kind.substr(4));
    } else {
        error = "the memory is ram or rom:FILE";
        return false;
    }
    out = r;
    return true;
}

std::string external_range_text(const ExternalRange& r) {
    return format("%04X-%04X=", unsigned(r.first), unsigned(r.last)) + (r.rom ? "rom:" + r.file : std::string("ram"));
}

void Machine::set_chip_mode(ChipMode m) { chip_mode = m; }

void Machine::set_external(std::vector<ExternalRange> ranges) {
    external = std::move(ranges);
    if (mode_memory_) update_fast_pages();
}

// HPRIO's reset value in each mode: RBOOT SMOD MDA IRV, then PSEL 5.
uint8_t hprio_reset_value(ChipMode mode) {
    static constexpr uint8_t values[] = {0x05, MDA | 0x05, RBOOT | SMOD | 0x05, SMOD | MDA | IRV | 0x05};
    return values[int(mode)];
}

// In the special modes RBOOT, MDA and IRV may be written and SMOD cleared (never set again);
// in the normal modes none of them. PSEL is written only while I is set.
uint8_t Machine::hprio_write(uint8_t old, uint8_t value) const {
    uint8_t writable = (cc & ccr::I) ? 0x0F : 0x00;
    if (old & SMOD) writable |= RBOOT | MDA | IRV;
    uint8_t out = uint8_t((old & ~writable) | (value & writable));
    if ((old & SMOD) && !(value & SMOD)) out &= uint8_t(~SMOD);
    return out;
}

// The on-chip resources: registers, RAM, EEPROM, the ROM (CONFIG's ROMON: $D000-$FFFF) and,
// with RBOOT, the bootstrap ROM.
bool Machine::on_chip(uint16_t loc) const {
    return in_regs(loc) || uint16_t(loc - ram_base) < ram_size || in_eeprom(loc) ||
           ((config_register & 0x02) && loc >= 0xD000) || (boot_rom_on() && loc >= 0xBF40 && loc <= 0xBFFF);
}

// Exact mode: a page whose every byte the CPU may read and write without a mode rule.
bool Machine::page_plain(unsigned page) const {
    if (!mode_memory_) return true;
    if (boot_rom_on() && page == 0xBF) return false;
    if (!expanded_bus()) return true;
    for (unsigned loc = page << 8; loc < (page + 1) << 8; ++loc) {
        if (on_chip(uint16_t(loc))) continue;
        auto mapped = std::find_if(external.begin(), external.end(),
                                   [loc](const ExternalRange& r) { return loc >= r.first && loc <= r.last; });
        if (mapped == external.end() || mapped->rom) return false;
    }
    return true;
}

bool Machine::mode_read(uint16_t loc, uint8_t& value) const {
    if (boot_rom_on() && boot_rom_read(loc, value)) return true;
    if (expanded_bus() && !on_chip(loc)) {
        for (const ExternalRange& r : external)
            if (loc >= r.first && loc <= r.last) return false;  // memory answers
        value = uint8_t(loc);  // nothing drives the data lines: they keep the address's low byte
        return true;
    }
    return false;
}

bool Machine::memory_at(uint16_t loc) const {
    if (!expanded_bus() || on_chip(loc)) return true;
    return std::any_of(external.begin(), external.end(),
                       [loc](const ExternalRange& r) { return loc >= r.first && loc <= r.last; });
}

// A program's write to the bootstrap ROM, to external ROM or where no memory is mapped.
bool Machine::mode_drops_write(uint16_t loc) const {
    if (boot_rom_on() && loc >= 0xBF40 && loc <= 0xBFFF) return true;
    if (!expanded_bus() || on_chip(loc)) return false;
    for (const ExternalRange& r : external)
        if (loc >= r.first && loc <= r.last) return r.rom;
    return true;
}

void Machine::mode_changed() {
    const bool before = mode_memory_;
    mode_memory_ = boot_rom_on() || expanded_bus();
    if (before || mode_memory_) update_fast_pages();
}

void Machine::download_program(const std::array<uint8_t, 256>& before) {
    boot_line.assign(1, 0xFF);
    for (uint16_t loc = 0; loc < 0x100; ++loc) {
        boot_line.push_back(peek(loc));
        poke(loc, before[loc]);
    }
    boot_line_next = 0;
}

}  // namespace korvu
