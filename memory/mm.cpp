// The memory manager: every access to the 64 K address space, with the on-chip register rules,
// the EEPROM latch, the INIT relocation rule, allocation and release.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu {

namespace {

// HPRIO PSEL3-0 to the vector of the promoted source (PSEL 5 is XIRQ, not IRQ).
constexpr std::array<uint16_t, 16> vector_list = {
    0xFFDE, 0xFFDC, 0xFFDA, 0xFFD8, 0xFFD6, 0xFFF4, 0xFFF2, 0xFFF0,
    0xFFEE, 0xFFEC, 0xFFEA, 0xFFE8, 0xFFE6, 0xFFE4, 0xFFE2, 0xFFE0,
};

// Free memory in bytes, as the allocation messages report it.
unsigned long free_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long kb = 0;
    while (meminfo >> key >> kb) {
        if (key == "MemAvailable:") return kb * 1024;
        meminfo.ignore(1 << 10, '\n');
    }
    return 0;
}


}  // namespace

Machine::Machine(Host& h) : HostBinding(h) {
    watchpoints.fill(-1);
    place_eeprom(config_register);
}

Machine::Machine(Host& h, StateOnly) : HostBinding(h), decoded_(), texts_(), code_() {
    watchpoints.fill(-1);
    place_eeprom(config_register);
}

void Machine::fatal(const std::string& message) { host.error_panel(message, PanelKind::fatal); }
void Machine::warn(const std::string& message) { host.error_panel(message, PanelKind::warning); }

int Machine::mm(uint16_t loc, uint8_t value, int action) {
    switch (action) {
        case 0: return read_slow(loc);
        case 1: write_slow(loc, value); return 0;
        case 2: return allocate();
        case 3: release(); return 0;
        default: fatal("Error: Memory manager failure"); return 0;
    }
}

int Machine::read_slow(uint16_t loc) {
    if (!init || !mem_) {
        fatal("Memory initialization failure (READ)");
        return 0;
    }
    if (wiring && !supervisor) [[unlikely]] {
        uint8_t answer = 0;
        if (wiring->claims_page(loc >> 8) && !in_regs(loc) && wiring->bus_read(loc, answer, cycles)) return answer;
    }
    if (mode_memory_) [[unlikely]] {
        uint8_t answer = 0;
        if (mode_read(loc, answer)) return answer;
    }
    if (in_regs(loc)) sync_timer();
    if (in_eeprom(loc) && (mem_[uint16_t(reg_base + reg::PPROG)] & 0x02) && !supervisor) {
        warn("EELAT not clear, cannot read EEPROM");
        return 9;
    }
    uint16_t offset = uint16_t(loc - reg_base);
    if (offset >= reg::ADCTL && offset <= reg::ADR4) adc_sync();
    uint8_t v = mem_[loc];
    if (offset <= reg::PORTE) v = port_read(offset, v);
    if (offset == reg::TMSK2) v &= 0xF3;  // these masks hold for the simulator's reads too
    if (offset == reg::TFLG2) v &= 0xF0;
    if (offset == reg::CFORC && !supervisor) {
        // The chip reads it as $00; only the classic model calls the read a fault.
        if (!exact()) host.stat_write("CFORC is a write only register, reads not allowed");
        return 0;
    }
    if ((offset == reg::SCSR || offset == reg::SCDR) && !supervisor) sci_read(offset);
    if ((offset == reg::PIOC || offset == reg::PORTCL) && exact() && !supervisor) pio_read(offset);
    if ((offset == reg::SPSR || offset == reg::SPDR) && exact() && !supervisor) spi_read(offset);
    if ((offset == reg::TCNT || offset == reg::TCNT + 1) && exact() && !supervisor) return tcnt_read(offset);
    return v;
}

// Exact mode: a program reads the counter in the cycle of its read, late in the instruction, not
// at its start: the high byte one cycle before the last (a 16-bit read, which latches the low
// byte for the next cycle), the low byte alone in the last.
uint8_t Machine::tcnt_read(uint16_t offset) {
    const Decoded& d = decoded_[pc];
    const int n = d.exec ? d.cycles : 0;
    const bool high = offset == reg::TCNT;
    if (!high && tcnt_latch_pc == pc && tcnt_latch_cycle == cycles) {
        tcnt_latch_pc = -1;
        return tcnt_low_latch;
    }
    const int64_t ahead = std::max(0, n - (high ? 2 : 1));
    const uint8_t* t = &mem_[uint16_t(reg_base + reg::TCNT)];
    const int64_t ticks = ((actual_TCNT & (prescaler - 1)) + ahead) >> prescale_shift_;
    const uint16_t value = uint16_t((t[0] << 8 | t[1]) + ticks);
    if (!high) return uint8_t(value);
    tcnt_low_latch = uint8_t(value);
    tcnt_latch_pc = pc;
    tcnt_latch_cycle = cycles;
    return uint8_t(value >> 8);
}

void Machine::write_slow(uint16_t loc, uint8_t value) {
    if (wiring) [[unlikely]]
        return write_wired(loc, value);
    write_rules(loc, value);
}

// A write with parts connected: a part in whose range it falls takes a program's write in
// place of memory; a register write may move pins.
void Machine::write_wired(uint16_t loc, uint8_t value) {
    if (!supervisor && wiring->claims_page(loc >> 8) && !in_regs(loc) && wiring->bus_write(loc, value, cycles)) return;
    write_rules(loc, value);
    if (in_regs(loc)) pins_moved(cycles);
    if (wiring->watches_page(loc >> 8) && mem_) wiring->stored(loc, mem_[loc], cycles);
}

void Machine::write_rules(uint16_t loc, uint8_t value) {
    if (!mem_) return;
    if (mode_memory_ && !supervisor && !restore && mode_drops_write(loc)) [[unlikely]]
        return;
    if (in_regs(loc)) sync_timer();
    if (!restore && !supervisor) {
        uint16_t offset = uint16_t(loc - reg_base);
        if (offset == reg::PPROG) eeprom_processing(loc, value);
        // Exact mode: CONFIG is a cell of the EEPROM, programmed and erased as its bytes are.
        if (in_eeprom(loc) || (offset == reg::CONFIG && exact())) {
            // With EELAT clear the EEPROM reads as ROM and the chip ignores the write: nothing
            // is latched (a monitor writes every byte plainly first to see whether it is RAM).
            if (!(mem_[uint16_t(reg_base + reg::PPROG)] & 0x02)) return;
            if (eeprom_info.occupied) warn("EEPROM location not ready for programming");
            eeprom_info = EepromLatch{loc, value, true};
            return;
        }
        switch (offset) {
            case reg::TFLG1:
            case reg::TFLG2:  // as on the chip, so that a program can clear TOF and RTIF
                value = uint8_t(mem_[loc] & ~value);  // writing 1 clears a flag
                break;
            case reg::TMSK2:
            case reg::OPTION:
            case reg::BPROT:
            case reg::INIT:
                if (exact()) {
                    if (!protected_write(offset, value)) return;
                    if (offset == reg::INIT) loc = uint16_t(reg_base + reg::INIT);  // moved with the block
                }
                if (offset == reg::OPTION) adc_write(offset, value);
                if (exact() || offset != reg::TMSK2) break;
                {
                uint8_t current = mem_[loc] & 0xF3;
                if (cycles > 64 && ((current ^ value) & 0x03)) {
                    host.stat_write("TMSK2 is R/O after 64 cycles, write ignored");
                    return;
                }
                if (TMSK2_written) {
                    host.stat_write("TMSK2 can only be written once, write ignored");
                    return;
                }
                if (cycles <= 64) TMSK2_written = true;
                }
                break;
            case reg::TCNT:
            case reg::TCNT + 1:
                // Read-only on the chip too, which ignores the write without a word.
                if (!exact()) host.stat_write("TCNT is a R/O register, write ignored");
                return;
            case reg::HPRIO:
                if (exact()) {
                    store(loc, hprio_write(mem_[loc], value));
                    mode_changed();
                    return;
                }
                if (!(cc & ccr::I)) {
                    host.stat_write("The I-bit is disabled, write to HPRIO ignored");
                    return;
                }
                value &= 0x0F;
                high_priority_interrupt = vector_list[value];
                break;
            case reg::COPRST:
                if (exact()) cop_write(value);
                break;
            case reg::PIOC:
            case reg::PORTB:
            case reg::PORTCL:
                if (exact()) pio_write(offset, value);
                break;
            case reg::TEST1:
                if (exact() && !special_mode()) return;  // written only in the special modes
                break;
            case reg::CFORC:
                foc_pending |= value & 0xF8;  // each write forces one compare per FOC bit
                break;
            case reg::PORTA:
                // Exact mode: a pin that OC2-OC5 drive (TCTL1) does not take the written level.
                if (exact()) value = uint8_t((value & ~compare_driven_pins()) | (mem_[loc] & compare_driven_pins()));
                break;
            case reg::PACTL:
                if (!exact()) break;
                store(loc, value);
                rti_rearm();  // the chip's RTI rate follows RTR1:RTR0 at once
                return;
            case reg::SCCR1:
                value = uint8_t((value & ~sci::R8) | (mem_[loc] & sci::R8));  // R8 is received
                break;
            case reg::SCCR2: {
                uint8_t old = mem_[loc];
                store(loc, value);
                sci_control(old);
                return;
            }
            case reg::SCSR:
                return;  // read only
            case reg::SPCR:
            case reg::SPSR:
            case reg::SPDR:
                if (!exact()) break;
                spi_write(offset, value);
                if (watch_window_open) store(loc, mem_[loc]);  // a watch on it is told
                return;
            case reg::DDRD:
                store(loc, value);
                spi_check_ss();
                return;
            case reg::ADCTL:
                adc_write(offset, value);  // starts a sequence; CCF is the converter's
                value &= 0x3F;
                break;
            case reg::SCDR:
                sci_write_data(value);  // the transmit side; reads give the received byte
                return;
            default:
                if (offset >= reg::TIC1 && offset <= reg::TIC3 + 1) {
                    if (!exact()) host.stat_write("Input capture registers are R/O, write ignored");
                    return;
                }
                if (offset > reg::ADCTL && offset <= reg::ADR4) return;  // results: read only
        }
    }
    store(loc, value);
}

void Machine::store(uint16_t loc, uint8_t v) {
    mem_[loc] = v;
    if (code_[loc]) drop_decoded(loc);
    if (in_regs(loc)) timer_changed();
    if (watch_window_open)
        for (int32_t w : watchpoints)
            if (w == loc) host.watched_write(loc);
}

uint8_t Machine::peek(uint16_t loc) {
    bool was = supervisor;
    supervisor = true;
    uint8_t v = uint8_t(read_slow(loc));
    supervisor = was;
    return v;
}

void Machine::poke(uint16_t loc, uint8_t v) {
    bool was = supervisor;
    supervisor = true;
    write_slow(loc, v);
    supervisor = was;
}

void Machine::set_watch_window_open(bool open) { watch_window_open = open; }

// The cache of decoded instructions holds plain pages only: it starts again with the rules.
void Machine::update_fast_pages() {
    drop_all_decoded();
    for (unsigned page = 0; page < 256; ++page) {
        bool regs = page == unsigned(reg_base >> 8);
        bool eeprom_page = eep_present && page >= unsigned(eep_base >> 8) && page <= unsigned(eep_top >> 8);
        fast_page_[page] = init && mem_ && !regs && !eeprom_page && !(wiring && wiring->slow_page(page)) &&
                           page_plain(page);
    }
}

// The registers whose bits the chip protects after the first 64 E-cycles (exact mode): TMSK2's
// PR1:PR0, OPTION's IRQE, DLY and CR1:CR0, the whole of INIT, once each, in the window; BPROT's
// bits may be cleared only in the window and set at any time. Every other bit stays writable.
// `value` becomes what is stored; false: nothing is stored (a refused INIT write).
bool Machine::protected_write(uint16_t offset, uint8_t& value) {
    struct Rule {
        uint16_t offset;
        uint8_t bit;      // in protect_written
        uint8_t guarded;  // the time-protected bits
    };
    static constexpr Rule rules[] = {
        {reg::TMSK2, protect::TMSK2, 0x03},
        {reg::OPTION, protect::OPTION, 0x33},
        {reg::INIT, protect::INIT, 0xFF},
    };
    const uint16_t loc = uint16_t(reg_base + offset);
    const bool window = cycles < 64;
    if (offset == reg::BPROT) {
        if (!window) value |= mem_[loc];  // bits go from 0 to 1 only
        return true;
    }
    for (const Rule& r : rules) {
        if (r.offset != offset) continue;
        if (window && !(protect_written & r.bit)) {
            protect_written |= r.bit;
        } else {
            value = uint8_t((value & ~r.guarded) | (mem_[loc] & r.guarded));
            if (offset == reg::INIT) return false;
        }
    }
    if (offset == reg::INIT) move_blocks(value);
    return true;
}

// INIT moves the register block (with its contents) and the RAM.
void Machine::move_blocks(uint8_t value) {
    uint16_t to = uint16_t((value & 0x0F) * 0x1000);
    if (to != reg_base) {
        sync_timer();
        for (uint16_t i = 0; i < 0x40; ++i) mem_[uint16_t(to + i)] = mem_[uint16_t(reg_base + i)];
    }
    reg_base = to;
    ram_base = uint16_t((value & 0xF0) * 0x100);
    update_fast_pages();
    timer_changed();
}

void Machine::config_check(uint16_t loc, uint8_t value) {
    if (exact()) return;  // the chip's rule is the write's own (protected_write)
    if (loc != uint16_t(reg_base + reg::INIT)) return;
    if (cycles > 64) {
        host.stat_write(
            "Error: The CONFIG register cannot be written to after 64 clock cycles\n"
            "Press <RETURN> to continue");
        host.bloop();
        host.wait_key();
        return;
    }
    reg_base = uint16_t((value & 0x0F) * 0x1000);
    ram_base = uint16_t((value & 0xF0) * 0x100);
    update_fast_pages();
    timer_changed();
}

void Machine::set_bases(uint16_t reg, uint16_t ram) {
    sync_timer();
    reg_base = uint16_t(reg & 0xF000);
    ram_base = uint16_t(ram & 0xF000);
    update_fast_pages();
    timer_changed();
}

bool Machine::place_eeprom(uint8_t config_value) {
    switch (config_value) {
        case 0x0C: eep_present = false, eep_base = eep_top = 0; break;
        case 0x08: eep_present = false, eep_base = eep_top = 0; break;  // EEON clear, as $0C
        case 0x09:  // EEON set, as $0D and $0F; these three clear NOCOP (the watchdog runs)
        case 0x0B:
        case 0x0D:
        case 0x0F: eep_present = true, eep_base = 0xB600, eep_top = 0xB7FF; break;
        case 0xFF: eep_present = true, eep_base = 0xF800, eep_top = 0xFFFF; break;
        default: return false;
    }
    config_register = config_value;
    update_fast_pages();
    return true;
}

int Machine::allocate() {
    host.memory_check_screen(true);
    try {
        if (!mem_) mem_.allocate(0x10000);
    } catch (const std::bad_alloc&) {
        host.memory_check_screen(false);
        fatal(format("Insufficient L-RAM, only %lu bytes RAM left", free_memory()));
        return 0;
    }
    for (init = 0; init < 2; ++init) {
        // Each half filled and read back whole: every byte equals the next and the first is
        // $41, compared by the library a vector at a time.
        auto holds_fill = [](const uint8_t* p) { return p[0] == 0x41 && std::memcmp(p, p + 1, 0x8000 - 1) == 0; };
        uint8_t* high = mem_.get() + 0x8000;
        uint8_t* low = mem_.get();
        std::memset(high, 0x41, 0x8000);
        if (!holds_fill(high)) return fatal("High Memory integrity check"), 0;
        std::memset(low, 0x41, 0x8000);
        if (!holds_fill(low)) return fatal("Low Memory integrity check"), 0;
        clear_eeprom_times();
        for (int64_t t : eeprom)
            if (t != 0) return fatal("EEPROM Memory integrity check"), 0;
    }
    init = 1;
    update_fast_pages();
    timer_changed();
    host.memory_check_screen(false);
    return 0;
}

void Machine::release() {
    if (!mem_) return;  // safe to call twice
    init = 0;
    host.memory_released();
    mem_.reset();
    update_fast_pages();
}

const std::array<RegisterName, 49> register_names = {{
    {"PORTA", 0x00, false}, {"PIOC", 0x02, false}, {"PORTC", 0x03, false}, {"PORTB", 0x04, false},
    {"PORTCL", 0x05, false}, {"DDRC", 0x07, false}, {"PORTD", 0x08, false}, {"DDRD", 0x09, false},
    {"PORTE", 0x0A, false}, {"CFORC", 0x0B, false}, {"OC1M", 0x0C, false}, {"OC1D", 0x0D, false},
    {"TCNT", 0x0E, true}, {"TIC1", 0x10, true}, {"TIC2", 0x12, true}, {"TIC3", 0x14, true},
    {"TOC1", 0x16, true}, {"TOC2", 0x18, true}, {"TOC3", 0x1A, true}, {"TOC4", 0x1C, true},
    {"TOC5", 0x1E, true}, {"TCTL1", 0x20, false}, {"TCTL2", 0x21, false}, {"TMSK1", 0x22, false},
    {"TFLG1", 0x23, false}, {"TMSK2", 0x24, false}, {"TFLG2", 0x25, false}, {"PACTL", 0x26, false},
    {"PACNT", 0x27, false}, {"SPCR", 0x28, false}, {"SPSR", 0x29, false}, {"SPDR", 0x2A, false},
    {"BAUD", 0x2B, false}, {"SCCR1", 0x2C, false}, {"SCCR2", 0x2D, false}, {"SCSR", 0x2E, false},
    {"SCDR", 0x2F, false}, {"ADCTL", 0x30, false}, {"ADR1", 0x31, false}, {"ADR2", 0x32, false},
    {"ADR3", 0x33, false}, {"ADR4", 0x34, false}, {"OPTION", 0x39, false}, {"COPRST", 0x3A, false},
    {"PPROG", 0x3B, false}, {"HPRIO", 0x3C, false}, {"INIT", 0x3D, false}, {"TEST1", 0x3E, false},
    {"CONFIG", 0x3F, false},
}};

std::vector<std::vector<std::string>> Machine::reg_map_pages() {
    // Four pages of twelve (the last of thirteen).
    static constexpr std::size_t starts[] = {0, 12, 24, 36, register_names.size()};
    auto bits = [](unsigned v, int width) {
        std::string s;
        for (int i = width - 1; i >= 0; --i) {
            s += char('0' + ((v >> i) & 1));
            if (width == 16 && i == 8) s += ' ';
        }
        return s;
    };
    std::vector<std::vector<std::string>> out;
    for (std::size_t page = 0; page + 1 < std::size(starts); ++page) {
        std::vector<std::string> rows;
        for (std::size_t i = starts[page]; i < starts[page + 1]; ++i) {
            const RegisterName& l = register_names[i];
            uint16_t loc = uint16_t(reg_base + l.offset);
            std::string text = format("%-8s", l.name);
            if (l.wide) {
                unsigned v = unsigned(peek(loc)) << 8 | peek(uint16_t(loc + 1));
                text += format("<%04X> ", v) + bits(v, 16);
            } else {
                unsigned v = peek(loc);
                text += format("<%02X> ---------> ", v) + bits(v, 8);
            }
            rows.push_back(text);
        }
        out.push_back(rows);
    }
    return out;
}

}  // namespace korvu
