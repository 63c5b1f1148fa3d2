// EEPROM programming through PPROG: the latch, the 10 ms pulse measured in E-cycles, byte,
// row and bulk erase, and the CSEL rule at low clock frequencies.
#include "cpu/machine.h"
#include "cpu/whole_cycles.h"

namespace korvu {

namespace {

constexpr uint8_t EPGM = 0x01, EELAT = 0x02, ERASE = 0x04;
constexpr uint8_t CSEL = 0x40;
constexpr const char* not_ready = "EEPROM not ready to program < 10ms elapsed time";

}  // namespace

// 10 ms at the E-clock, truncated to whole cycles (the period alone is computed in floating
// point, so a large cycle count keeps its precision).
static int64_t ten_ms(float clock_freq) { return whole_cycles(double(clock_freq * 10000.0f)); }

// Every PPROG write ends with the global data window refreshed.
void Machine::eeprom_processing(uint16_t loc, uint8_t data) {
    eeprom_step(loc, data);
    host.global_block_refresh();
}

void Machine::eeprom_step(uint16_t loc, uint8_t data) {
    auto store_pprog = [&] {
        bool was = supervisor;
        supervisor = true;
        write_slow(loc, data);
        supervisor = was;
    };
    if (data == 0 || !(data & EPGM)) {
        store_pprog();
        return;
    }
    if (clock_freq <= 1.0f && !(peek(uint16_t(reg_base + reg::OPTION)) & CSEL)) {
        warn("CSEL bit NOT set, write failed");
        return;
    }
    if (data & ERASE) {
        if (data == 0x0F)
            row_erase();
        else if (data == 0x17)
            byte_erase();
        else if (data == 0x07)
            bulk_erase();
        return;
    }
    if (!(data & EELAT)) {
        warn("You cannot program without setting EELAT, write failed");
        return;
    }
    const bool config = config_latched();
    // Nothing was ever latched: there is no byte to program.
    if (!in_eeprom(eeprom_info.loc) && !config) return;
    if (eeprom_protected(eeprom_info.loc)) {  // the pulse reaches no cell
        eeprom_info.occupied = false;
        return;
    }
    if (config) {  // an EEPROM cell, with the array's 10 ms rule
        if (config_ready > cycles) {
            warn(not_ready);
            return;
        }
        const uint8_t current = uint8_t(config_cell >= 0 ? config_cell : config_register);
        if ((current & eeprom_info.value) != eeprom_info.value) {
            warn("EEPROM location must be cleared, data not written");
            return;
        }
        config_ready = cycles + ten_ms(clock_freq);
        config_cell = eeprom_info.value;  // read at the next reset
        eeprom_info.occupied = false;
        return;
    }
    int64_t& ready = eeprom[eeprom_info.loc - eep_base];
    if (ready > cycles) {
        warn(not_ready);
        return;
    }
    uint8_t current = peek(eeprom_info.loc);
    if ((current & eeprom_info.value) != eeprom_info.value) {
        warn("EEPROM location must be cleared, data not written");
        return;
    }
    ready = cycles + ten_ms(clock_freq);
    eeprom_info.occupied = false;
    poke(eeprom_info.loc, eeprom_info.value);
}

// Exact mode: BPROT's BPRT0-BPRT3 keep the EEPROM's four blocks (its first 32 bytes, the next 64,
// the next 128 and the rest) and PTCON the CONFIG cell from being programmed or erased.
bool Machine::eeprom_protected(uint16_t loc) const {
    if (!exact() || !mem_) return false;
    const uint8_t bprot = mem_[uint16_t(reg_base + reg::BPROT)];
    if (loc == uint16_t(reg_base + reg::CONFIG)) return bprot & 0x10;
    const unsigned offset = unsigned(loc - eep_base);
    const int block = offset < 0x20 ? 0 : offset < 0x60 ? 1 : offset < 0xE0 ? 2 : 3;
    return (bprot >> block) & 1;
}

void Machine::row_erase() {
    if (!in_eeprom(eeprom_info.loc)) return;
    eeprom_info.loc &= 0xFFF0;
    if (eeprom_protected(eeprom_info.loc)) {  // a row lies within one block
        eeprom_info.occupied = false;
        return;
    }
    for (unsigned i = 0; i < 16; ++i) {
        uint16_t loc = uint16_t(eeprom_info.loc + i);
        int64_t& ready = eeprom[loc - eep_base];
        if (ready > cycles) {
            warn(not_ready);
            return;
        }
        ready = cycles + ten_ms(clock_freq);
        poke(loc, 0xFF);
    }
    eeprom_info.occupied = false;
}

void Machine::byte_erase() {
    const bool config = config_latched();
    if (!in_eeprom(eeprom_info.loc) && !config) return;
    if (eeprom_protected(eeprom_info.loc)) {
        eeprom_info.occupied = false;
        return;
    }
    if (config) {
        if (config_ready > cycles) {
            warn(not_ready);
            return;
        }
        config_ready = cycles + ten_ms(clock_freq);
        config_cell = 0xFF;
        eeprom_info.occupied = false;
        return;
    }
    int64_t& ready = eeprom[eeprom_info.loc - eep_base];
    if (ready > cycles) {
        warn(not_ready);
        return;
    }
    ready = cycles + ten_ms(clock_freq);
    poke(eeprom_info.loc, 0xFF);
    eeprom_info.occupied = false;
}

void Machine::erase_eeprom() {
    if (!eep_present) return;
    for (uint32_t loc = eep_base; loc <= eep_top; ++loc) poke(uint16_t(loc), 0xFF);
}

void Machine::bulk_erase() {
    if (!eep_present) return;
    for (unsigned loc = eep_base; loc <= eep_top; ++loc) {
        if (eeprom_protected(uint16_t(loc))) {  // the pulse ran, without reaching these cells
            eeprom_info.occupied = false;
            continue;
        }
        int64_t& ready = eeprom[loc - eep_base];
        if (ready > cycles) {
            warn(not_ready);
            return;
        }
        ready = cycles + ten_ms(clock_freq);
        poke(uint16_t(loc), 0xFF);
        eeprom_info.occupied = false;
    }
}

}  // namespace korvu
