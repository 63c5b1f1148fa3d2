// The session file ("KORVU.SAV"): the program, CPU registers, clock, counters, break and watch
// points, log switches, and images of on-chip RAM, the register block and the EEPROM, as text.
//
// Writing and reading work on a SessionState only; the session fills it from the machine
// (reading memory without rules) and applies it after it has reloaded the program, so the
// images of the file win over the bytes of the S-record file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/host.h"
#include "memory/modes.h"
#include "debug/data_breakpoints.h"

namespace korvu {

inline constexpr std::string_view session_default_name = "korvu.sav";
inline constexpr std::string_view session_write_error = "Error writing to the session file";
inline constexpr std::string_view session_program_missing =
    "The .S19 file in the session file cannot be read:";
inline constexpr std::string_view session_ram_sync = "Ram read sync error";
inline constexpr std::string_view session_ram_value = "Error reading RAM data";
inline constexpr std::string_view session_register_sync = "Register read sync error";
inline constexpr std::string_view session_eeprom_sync = "EEPROM read sync error";
inline constexpr std::string_view session_eeprom_value = "Error 1 reading";
// What an image or heading that cannot be read holds, after the messages above.
inline constexpr std::string_view session_ends_early = ": the file ends too early";
inline constexpr std::string_view session_not_hex = ": a value is not hexadecimal";
inline constexpr std::string_view session_above_ff = ": a value is above FF";

// Sizes of the images. A 2 K EEPROM is written as further image lines after the first 512
// bytes, so a file of a 512-byte EEPROM reads the same as ever.
inline constexpr std::size_t session_ram_bytes = 512;
inline constexpr std::size_t session_register_bytes = 64;
inline constexpr std::size_t session_eeprom_bytes = 512;
inline constexpr std::size_t session_eeprom_max_bytes = 2048;
inline constexpr std::size_t session_breakpoints = 11;
inline constexpr std::size_t session_watchpoints = 26;  // slots 26 and 27 are not saved

struct SessionWatch {
    uint16_t address = 0;
    int used = 0;
    // Saved after the images ("Stop -> slot condition value"), where a reader of the older
    // files never looks; a file without them has none.
    debug::DataCondition condition = debug::DataCondition::none;
    uint8_t value = 0;
    bool operator==(const SessionWatch&) const = default;
};

// What the world gives the chip's pins, kept only by files of sessions that gave some: the
// driven levels of ports A to E, the analog inputs and references, and the stimulus file with
// the changes of it already played.
struct SessionPins {
    std::array<uint8_t, 5> level{}, driven{};
    std::array<float, 8> volts{};
    float vrl = 0.0f, vrh = 5.0f;
    std::string stimulus;  // empty: none
    int64_t played = 0;
    bool operator==(const SessionPins&) const = default;
    bool given() const { return *this != SessionPins{}; }
};

// The chip-exact CPU's state between two instructions that its registers do not show: a WAI's
// wait (the frame already stacked) or a STOP's halt, the instruction CLI or TAP still owes before
// a maskable interrupt, the interrupt menu's requests not yet taken, the IRQ and XIRQ pins held
// low and a fall of IRQ latched, the time-protected registers already written in the first 64 E-cycles, and a pin's fall
// that counts only from a later cycle. Kept only by files of exact sessions with some of it set,
// on a "Chip=" line after the mode's; files without it restore none of it, as before.
struct SessionChip {
    bool waiting = false, stopped = false, mask_delay = false;
    bool irq_held = false, xirq_held = false;
    bool irq_low = false, xirq_low = false;
    bool irq_latch = false;  // a fall of IRQ latched in its edge-sensitive mode, not yet taken
    uint8_t protect_written = 0;
    int64_t irq_seen_from = 0, xirq_seen_from = 0;  // 0: the fall counts already
    bool cop_armed = false;                      // the watchdog: $55 written, $AA not yet
    int64_t cop_start = 0, cop_count_from = 0;   // its divider's start, the tick its count starts at
    int64_t rti_origin = 0;   // the cycle from which the RTI's divider counts
    int16_t config_cell = -1; // CONFIG as programmed, for the next reset; -1: as it reads
    // The parallel I/O's handshake (STAF and PORTCL are in the register image): STRA's level,
    // PIOC read with STAF set, output data STRA has not acknowledged, and a pulse on STRB that
    // lasts up to a cycle (0: none).
    bool stra_high = false, staf_read = false, data_ready = false;
    int64_t strb_until = 0;
    bool operator==(const SessionChip&) const = default;
    bool given() const { return *this != SessionChip{}; }
};

struct SessionState {
    std::string base_name;    // program file without its extension; empty: no program
    std::string start_text;   // the start address as typed
    uint16_t start_add = 0;
    float clock_freq = 2.0f;  // MHz
    uint16_t reg_base = 0x1000, ram_base = 0x0000;
    uint16_t pc = 0, sp = 0, x = 0, y = 0;
    uint8_t a = 0, b = 0, cc = 0;
    int64_t cycles = 0;
    int prescaler = 1;
    std::array<uint16_t, session_breakpoints> breakpoints{};
    std::array<SessionWatch, session_watchpoints> watch{};
    int printer = 0, disk_log = 0;
    int64_t cycle_start = 0, cycle_end = 0;
    int run_mode = 0, show_instructions = 1;
    bool exact = false, board_evb = false;  // the execution mode (files without it: classic)
    SessionChip chip;                // exact mode only
    ChipMode chip_mode = ChipMode::single;   // exact mode: the mode pins
    std::vector<ExternalRange> external;     // exact mode: the expanded bus's memory
    std::string board;                       // exact mode: the board (--board), empty: none
    std::vector<std::string> devices;        // exact mode: the devices wired, NAME@WHERE
    std::vector<uint8_t> ram;        // 512 bytes from ram_base
    std::vector<uint8_t> registers;  // 64 bytes from reg_base
    std::vector<uint8_t> eeprom;     // 512 or 2048 bytes from the EEPROM base (from 0 without one)
    SessionPins pins;                // the "Pins" section, after the images
    bool operator==(const SessionState&) const = default;

    bool has_program() const { return !base_name.empty(); }
    std::string s19_name() const { return base_name + ".s19"; }
};

// What the session file depends on outside itself.
struct SessionLimits {
    float max_clock = 2.0f;        // the highest clock the configuration allows
    float default_clock = 2.0f;    // used for a clock that cannot be right
};

// The file's text.
std::string format_session(const SessionState& state);

// Writes the file through a temporary file renamed over the old one. False when it could not be
// written; the caller then warns with session_write_error and asks for another name.
bool write_session(const std::string& path, const SessionState& state, std::string* error = nullptr);

struct SessionRead {
    enum Status { ok, open_failed, bad_file } status = ok;
    std::string message;  // what is wrong: the system's reason, or what the file holds instead
    SessionState state;   // complete only when status is ok
};

// Parses the text of a session file. Header values that cannot be right (a clock of 0, below it
// or above the highest; a register or RAM base that is not a multiple of $1000; a prescaler
// other than 1, 4, 8, 16; a cycle count or clock start mark below 0 or above session_max_cycles)
// are replaced by their defaults after a warning panel through `host`.
SessionRead parse_session(std::string_view text, const SessionLimits& limits, Host& host);
SessionRead read_session(const std::string& path, const SessionLimits& limits, Host& host);

// The panel of a session file that cannot be restored, above its name and what is wrong. The
// session (or the main menu) goes on as it was.
inline constexpr std::string_view session_refused = "The session file cannot be restored:";

// The fatal panel's text for a header line that cannot be read ("PC", "Watch", ...).
std::string session_header_error_text(std::string_view field);

// The header warnings.
std::string session_bad_clock_text(float max_clock);
inline constexpr std::string_view session_bad_reg_base =
    "The register base in the session file is not a multiple of $1000, $1000 is used";
inline constexpr std::string_view session_bad_ram_base =
    "The RAM base in the session file is not a multiple of $1000, $0000 is used";
inline constexpr std::string_view session_bad_prescaler =
    "The timer prescaler in the session file is not 1, 4, 8 or 16, 1 is used";
inline constexpr std::string_view session_bad_cycles =
    "The cycle count in the session file is negative or too large, 0 is used";
inline constexpr std::string_view session_bad_cycle_start =
    "The clock start mark in the session file is negative or too large, 0 is used";

// The most cycles a session file may give: 2^53, more than two hundred days of running at the
// fastest the simulator goes, and still exact as a double. Larger counts cannot come from a
// session, and the timer's arithmetic on them could overflow.
inline constexpr int64_t session_max_cycles = int64_t(1) << 53;

// The name a typed save name stands for: empty is "korvu.sav", a name without an extension
// gets ".sav".
std::string save_file_name(std::string_view typed);

// Memory access without any rule, for taking and putting back the images.
using PeekFn = std::function<uint8_t(uint16_t)>;
using PokeFn = std::function<void(uint16_t, uint8_t)>;

// Where the EEPROM lies for the CONFIG value in force.
struct EepromPlace {
    bool present = false;
    uint16_t base = 0, top = 0;  // both inclusive
};

// Reads the three images of `state` from memory: RAM and the register block at the state's
// bases, the EEPROM whole (512 bytes from address 0 when there is none).
void capture_images(SessionState& state, const EepromPlace& eeprom, const PeekFn& peek);
// Writes them back; an EEPROM image is written only where the chip has EEPROM, and no further
// than its top.
void apply_images(const SessionState& state, const EepromPlace& eeprom, const PokeFn& poke);

}  // namespace korvu
