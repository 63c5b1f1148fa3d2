// The whole simulated 68HC11: registers, 64 K memory with the on-chip register rules, the
// EEPROM latch, the timer / real-time interrupt / pulse accumulator and the interrupt queue.
//
// Several machines may exist at once; nothing here is global. The machine reports to the user
// only through its Host.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <string_view>
#include <vector>

#include "cpu/call_chain.h"
#include "cpu/host.h"
#include "cpu/state_buffers.h"
#include "memory/modes.h"
#include "memory/pins.h"
#include "memory/sci.h"
#include "memory/spi.h"
#include "memory/wiring.h"

// The run loop as GCC would not build it by itself: each inlined instruction keeps its own end
// and dispatch (merged, the branch predictor would learn them as one), and a branch stays a
// branch, whose way the host predicts, rather than a select that waits for the flags.
#if defined(__GNUC__) && !defined(__clang__)
#define KORVU_RUN_LOOP_TAILS [[gnu::optimize("no-crossjumping", "no-tree-tail-merge", "no-if-conversion", "no-if-conversion2")]]
#else
#define KORVU_RUN_LOOP_TAILS
#endif

namespace korvu {

// Condition code bits (S X H I N Z V C from bit 7 to bit 0).
namespace ccr {
constexpr uint8_t C = 0x01, V = 0x02, Z = 0x04, N = 0x08, I = 0x10, H = 0x20, X = 0x40, S = 0x80;
}

// Offsets of the on-chip registers from the register block base.
namespace reg {
constexpr uint16_t PORTA = 0x00, PIOC = 0x02, PORTC = 0x03, PORTB = 0x04, PORTCL = 0x05, DDRC = 0x07, PORTD = 0x08,
                   DDRD = 0x09, PORTE = 0x0A, ADCTL = 0x30, ADR1 = 0x31, ADR4 = 0x34;
constexpr uint16_t CFORC = 0x0B, OC1M = 0x0C, OC1D = 0x0D, TCNT = 0x0E,
                   TIC1 = 0x10, TIC2 = 0x12, TIC3 = 0x14, TOC1 = 0x16, TCTL1 = 0x20,
                   TCTL2 = 0x21, TMSK1 = 0x22, TFLG1 = 0x23, TMSK2 = 0x24, TFLG2 = 0x25,
                   PACTL = 0x26, PACNT = 0x27, SPCR = 0x28, SPSR = 0x29, SPDR = 0x2A, BAUD = 0x2B, SCCR1 = 0x2C,
                   SCCR2 = 0x2D, SCSR = 0x2E, SCDR = 0x2F, BPROT = 0x35, OPTION = 0x39, PPROG = 0x3B,
                   COPRST = 0x3A, HPRIO = 0x3C, INIT = 0x3D, TEST1 = 0x3E, CONFIG = 0x3F;
}

// The time-protected registers, as bits of Machine::protect_written.
namespace protect {
constexpr uint8_t TMSK2 = 0x01, OPTION = 0x02, INIT = 0x04;
}

// Addressing modes of the opcode tables. They decide both how the operand is fetched and how
// the instruction text is written.
enum class Mode : uint8_t {
    inh,        // no operand
    imm8,       // #$nn
    imm16,      // #$nnnn
    dir,        // $nn
    idx,        // $nn,X
    idy,        // $nn,Y
    ext,        // $nnnn
    rel,        // $nn (the raw offset)
    bit_dir,    // $nn $mm        (address, mask)
    bit_idx,    // $nn,X $mm
    bit_idy,    // $nn,Y $mm
    brbit_dir,  // $nn $mm $rr    (address, mask, offset)
    brbit_idx,  // $nn,X $mm $rr
    brbit_idy,  // $nn,Y $mm $rr
    prebyte,    // $18, $1A, $CD: the next byte selects a row of another page
    illegal,    // a gap in the page
};

class Machine;
struct Decoded;
// Returns the cache slot of the new pc (Machine::slot), where a run finds the next instruction.
using Handler = const Decoded* (*)(Machine&, const Decoded&);

// One row of an opcode page.
struct Op {
    const char* mnemonic;  // as written in assembler source ("LDAA"); nullptr in a gap
    Mode mode;
    uint8_t cycles;  // E-cycles reported to cycle_compute; 0 reports nothing
    Handler handler; // nullptr for a prebyte: the decoder follows it to its page
};

// The four pages: unprefixed, $18, $1A and $CD. Defined in cpu/opcodes.cpp.
extern const std::array<Op, 256> page_main;
extern const std::array<Op, 256> page_18;
extern const std::array<Op, 256> page_1a;
extern const std::array<Op, 256> page_cd;

// An on-chip register by name, at its offset from the register block base.
struct RegisterName {
    const char* name;
    uint8_t offset;
    bool wide;  // a 16-bit pair
};
// Every register of the block in address order, as the register map lists them.
extern const std::array<RegisterName, 49> register_names;

// What the last instruction wrote as its text, kept as data and formatted on demand so that a
// run does not pay for text it never shows.
struct InsnText {
    // kept: the instruction leaves the previous text standing (never stored as the text itself).
    // entry, waiting: the chip-exact mode's interrupt entry and a step spent waiting after WAI.
    // reset: the chip reset itself (entered: the vector it went through).
    enum Kind : uint8_t { none, op, test, stop_disabled, stop, unknown, bad_y, vector, kept, entry, waiting, reset };
    const Op* row = nullptr;     // for kind op
    uint16_t vector_target = 0;  // for kinds vector and entry
    uint16_t entered = 0;        // for kind entry: the vector address
    Kind kind = none;
    uint8_t opcode = 0;          // for kind unknown
    uint8_t n = 0;               // operand bytes recorded
    std::array<uint8_t, 3> bytes{};
    bool operator==(const InsnText&) const = default;
};

// An instruction text formatted ("LDAA      #$12", "Vector to $E000").
std::string insn_string(const InsnText& text);

// One instruction as the decoder (cpu/decode.cpp) reads it from memory: the operation, its
// operands and its E-cycles; its text is kept apart (InsnText), since a run reads it only when
// it stops. The handlers execute it from here and never read their operand bytes themselves.
struct alignas(32) Decoded {  // two to a cache line
    Handler exec = nullptr;  // in the cache of decoded instructions, nullptr: not decoded
    const Decoded* next_slot = nullptr;  // the cache slots of next and target
    const Decoded* target_slot = nullptr;
    // Immediate value, direct or extended address, or index offset; the bit instructions hold
    // their mask in the high byte (their address or offset is one byte).
    uint16_t operand = 0;
    uint16_t next = 0;     // address of the following instruction
    uint16_t target = 0;   // branch target
    uint8_t cycles = 0;    // E-cycles; 0 accounts none
    // How a run executes it: 0 not decoded (exec is nullptr), 1 through exec, and above that
    // the run's own inlined copy of exec (cpu/run_inline.h).
    uint8_t inline_op = 0;
};

// How the machine runs: classic, the simulator's teaching model of interrupts (a queue of
// requested vectors, SWI and WAI ending in a prompt, illegal opcodes as no-ops), or exact, the
// chip as its reference manual describes it (flags and pins as levels, the I and X masks, SWI
// and illegal opcodes vectoring, WAI and STOP waiting with the clocks as the chip's).
enum class ExecMode : uint8_t { classic, exact };

// Why a CONFIG value does not serve in a mode, empty when it does: NOCOP clear ($0B, $09, $08)
// turns the COP watchdog on, which only the chip-exact mode has.
std::string config_refusal(uint8_t config, bool exact);

// The pending EEPROM write latch.
struct EepromLatch {
    uint16_t loc = 0;
    uint8_t value = 0;
    bool occupied = false;
    bool operator==(const EepromLatch&) const = default;
};

// The machine's state is its value: every member but the host and the caches (see
// cpu/state_buffers.h), so that whatever state is added here is copied and compared with it.
class Machine : public HostBinding {
public:
    explicit Machine(Host& host);
    // A machine that only holds a state (a snapshot): no caches, never executed.
    static constexpr struct StateOnly {} state_only{};
    Machine(Host& host, StateOnly);
    Machine(const Machine&) = delete;

    // Takes over the whole state of `from`: registers, memory, peripherals, counters. Keeps its
    // own host; its caches start empty.
    void assign_state(const Machine& from) {
        if (this != &from) *this = from;
    }
    // The same state (the caches and the host apart).
    bool operator==(const Machine&) const = default;

    // --- CPU registers -------------------------------------------------------------------
    uint8_t a = 0, b = 0;           // accumulators; D = a:b
    uint16_t x = 0, y = 0;          // index registers
    uint16_t sp = 0;                // points at the next free byte
    uint16_t pc = 0;                // program counter
    uint8_t cc = 0xD0;              // S X H I N Z V C
    int64_t cycles = 0;             // E-cycles since the last user reset; only cycle_compute adds

    uint16_t d() const { return uint16_t(a << 8 | b); }
    void set_d(uint16_t v) { a = uint8_t(v >> 8); b = uint8_t(v); }

    // --- Step bookkeeping ----------------------------------------------------------------
    uint16_t qq = 0;       // address of the instruction executed last (or the vector entered)
    int branch_code = 0;   // 0 no branch, +1 forward, -1 backward or to itself
    bool INT = false;      // set by WAI and SWI, consumed at the end of the step
    uint16_t old_pc = 0;   // pc at the branch offset byte, for branch_code
    InsnText text;         // the instruction text of the last step
    std::string string() const;  // that text, formatted ("LDAA      #$12")
    // The text of the instruction at `at`, read without any rule and not executed (a
    // disassembly); `next` receives the address after it.
    InsnText disassemble(uint16_t at, uint16_t& next);

    // --- Execution -----------------------------------------------------------------------
    // Decodes the instruction at `at` whose opcode byte (already read) is `opcode`, reading the
    // bytes after it through read(), and its text into `text`.
    Decoded decode(uint16_t at, uint8_t opcode, InsnText& text);
    // Executes a decoded instruction with pc on its first byte, accounts its cycles and
    // returns the cache slot of the new pc (which the cycles' timer events do not move). An
    // instruction from the cache (`cached`) always writes its text and accounts cycles.
    template <bool cached = false>
    const Decoded* execute(const Decoded& d, const InsnText& t) {
        if (cached || t.kind != InsnText::kept) text = t;
        const Decoded* next = d.exec(*this, d);  // the handler leaves pc there too
        settle_branch(t);
        if (cached || d.cycles) cycle_compute(d.cycles);
        return next;
    }
    // The slot of the cache of decoded instructions for an address, and back.
    const Decoded* slot(uint16_t at) const { return &decoded_[at]; }
    uint16_t slot_address(const Decoded* d) const { return uint16_t(d - decoded_.get()); }
    // Executes the instruction whose opcode byte (already read at pc) is `opcode`.
    void fetch(uint8_t opcode) {
        const Decoded& d = decoded_[pc];
        if (d.exec) [[likely]]
            execute<true>(d, texts_[pc]);
        else
            fetch_uncached(opcode);
    }
    // The machine part of one step: interrupt service, then the vector fetch or one
    // instruction (which accounts its cycles). `opcode` is the byte read at pc by the caller.
    void dinst_execute(uint8_t opcode) {
        branch_code = 0;
        qq = pc;
        if (interrupt_queue[0] == 0 && !attention_ && pc <= 0xFFBF) [[likely]]
            fetch(opcode);
        else
            dinst_interrupt_or_vector(opcode);
    }
    // The end of a step: after WAI or SWI, the simulated interrupt prompt, then I is set.
    void dinst_finish() {
        if (INT) [[unlikely]]
            finish_int();
    }
    // Reads the opcode at pc and runs one whole step. An instruction already decoded runs from
    // the cache, whose entries hold only bytes of pages without access rules, so that reading
    // them again could not have changed anything.
    void step() {
        const Decoded& d = decoded_[pc];
        if (d.exec && interrupt_queue[0] == 0 && !attention_) [[likely]] {
            branch_code = 0;
            qq = pc;
            execute<true>(d, texts_[pc]);
        } else {
            dinst_execute(read(pc));
        }
        dinst_finish();
    }
    // Runs up to `steps` whole steps and stops early after one for which `stop(pc)` holds, or
    // after one that went the slow way and for which `look()` holds; returns the steps run. The
    // loop of every run: a session's, korvu-trace's, the debugger core's, the benches'.
    //
    // The slow way is every step outside the cache of decoded instructions, every interrupt
    // and every step whose cycles reach the next peripheral event or come after timer_changed().
    // So `look` may test whatever only such a step can change (a wait, an illegal opcode, a
    // host's report, a cycle limit planned as stop_cycle) without costing the common step a test.
    //
    // A stop that takes `(pc, ran, instruction)` also observes each step: the address it ran
    // (an instruction's, or the vector entered) and whether it ran an instruction (not an
    // interrupt entry, a vector fetch, a reset or a step spent waiting).
    //
    // It goes from one cached instruction to the next by the slot each handler returns, the
    // common handlers inlined (cpu/run_inline.h, where it is defined). Out of line, so that the
    // loop has the host's registers to itself.
    template <class Stop, class Look>
    [[gnu::noinline]] KORVU_RUN_LOOP_TAILS uint64_t run(uint64_t steps, Stop&& stop_ref, Look&& look_ref);
    template <class Stop>
    uint64_t run(uint64_t steps, Stop&& stop) {
        return run(steps, stop, [] { return false; });
    }
    // A run's stop asked after a step; `last` is the cached instruction it ran, if any.
    template <class Stop>
    bool stops_after(const Stop& stop, const Decoded* last) const {
        if constexpr (std::is_invocable_v<const Stop&, uint16_t, uint16_t, bool>)
            return stop(pc, last ? slot_address(last) : qq,
                        last || (text.kind != InsnText::entry && text.kind != InsnText::vector &&
                                 text.kind != InsnText::waiting && text.kind != InsnText::reset));
        else
            return stop(pc);
    }
    // Where a run goes on: the slot of pc, or through step() while an interrupt is queued (or,
    // in exact mode, while the interrupt sources must be looked at before the next instruction).
    const Decoded* route() const { return interrupt_queue[0] || attention_ ? &through_step_ : slot(pc); }
    // Sets qq, the text and branch_code from the cached instruction a run executed last, if
    // any: the branches set branch_code themselves, every other instruction leaves 0.
    const Decoded* settle(const Decoded* last) {
        if (last) {
            qq = slot_address(last);
            text = texts_[qq];
            branch_code = 0;
            settle_branch(text);
        }
        return nullptr;
    }
    // After a branch executed at qq, with pc where it went: old_pc on its offset byte (BSR: on
    // its opcode), and branch_code +1 when pc moved forward of it, else -1. BRN, and every
    // other text, leave both alone. Worked out from the text, so that the branches themselves
    // do not store them at every step of a run.
    void settle_branch(const InsnText& t) {
        if (t.kind != InsnText::op || !sets_branch_code(t.row->mode) || t.row == &page_main[0x21]) return;
        old_pc = t.row == &page_main[0x8D] ? qq : uint16_t(qq + (t.row->mode == Mode::brbit_idy) + t.n);
        branch_code = int16_t(pc) > int16_t(old_pc) ? 1 : -1;
    }
    static bool sets_branch_code(Mode mode) {
        return mode == Mode::rel || mode == Mode::brbit_dir || mode == Mode::brbit_idx ||
               mode == Mode::brbit_idy;
    }

    // Out of line, so that the loop has the registers to itself.
    // Runs up to `steps` steps, stopping after one that leaves pc at an address marked in
    // `stops` (65536 entries); returns the steps run.
    int run_steps(int steps, const uint8_t* stops);

    // --- Memory --------------------------------------------------------------------------
    // action 0 read, 1 write, 2 allocate and test, 3 release; any other is fatal.
    int mm(uint16_t loc, uint8_t value, int action);
    // The CPU's accesses: the common case costs one table look-up.
    uint8_t read(uint16_t loc) {
        if (fast_page_[loc >> 8]) [[likely]]
            return mem_[loc];
        return uint8_t(read_slow(loc));
    }
    void write(uint16_t loc, uint8_t v) {
        if (fast_page_[loc >> 8] && !watch_window_open) [[likely]] {
            mem_[loc] = v;
            if (code_[loc]) [[unlikely]]
                drop_decoded(loc);
            return;
        }
        write_slow(loc, v);
    }
    // Whether the CPU reaches the byte without any rule (read and write above).
    bool fast_at(uint16_t loc) const { return fast_page_[loc >> 8]; }
    uint16_t read16(uint16_t loc) { return uint16_t(read(loc) << 8 | read(uint16_t(loc + 1))); }
    void write16(uint16_t loc, uint16_t v) {
        write(loc, uint8_t(v >> 8));
        write(uint16_t(loc + 1), uint8_t(v));
    }
    // Reads and writes that bypass every rule (displays, dialogs, session files).
    uint8_t peek(uint16_t loc);
    // All 64 K bytes as stored (TCNT as last brought up to date), for a reader of the whole
    // memory at once; null while memory is not allocated.
    const uint8_t* memory_bytes() const { return mem_.get(); }
    void poke(uint16_t loc, uint8_t v);
    bool allocated() const { return init != 0; }

    // The INIT register rule, called by STAA/STAB before their store.
    void config_check(uint16_t loc, uint8_t value);
    // Places the EEPROM for a CONFIG value; false for a value the simulator does not know.
    bool place_eeprom(uint8_t config_value);
    // A restored session's register and RAM bases (multiples of $1000), set as saved rather
    // than through INIT, whose writes count only in the first 64 cycles.
    void set_bases(uint16_t reg, uint16_t ram);

    uint16_t reg_base = 0x1000;   // the 64-byte on-chip register block
    uint16_t ram_base = 0x0000;   // the on-chip RAM
    uint16_t eep_base = 0, eep_top = 0;  // EEPROM, both inclusive
    bool eep_present = false;     // false for CONFIG $0C
    uint8_t config_register = 0x0F;
    // Exact mode: the CONFIG cell as the program last programmed or erased it, taken at the next
    // reset; -1 while it holds config_register.
    int16_t config_cell = -1;
    int init = 0;                 // 1 while memory is allocated
    bool supervisor = false;      // the simulator's own access: no rules
    bool restore = false;         // writing a memory image: no write rules
    bool TMSK2_written = false;
    uint16_t high_priority_interrupt = 0;
    bool map[17][17] = {};        // load map: [top digit][second digit] of loaded addresses

    // Watch points: the session sets them; a write to one while the window is open redraws it.
    std::array<int32_t, 28> watchpoints;  // -1 = empty slot
    bool watch_window_open = false;
    void set_watch_window_open(bool open);

    bool in_eeprom(uint16_t loc) const { return eep_present && loc >= eep_base && loc <= eep_top; }
    bool in_regs(uint16_t loc) const { return uint16_t(loc - reg_base) < 0x40; }

    // What the load map and the register map show, as data for the screen.
    // Four pages of lines such as "PORTA   <00> ---------> 00000000", read without rules.
    std::vector<std::vector<std::string>> reg_map_pages();

    // --- EEPROM programming --------------------------------------------------------------
    EepromLatch eeprom_info;
    std::array<int64_t, 2048> eeprom{};  // cycle at which each byte may next be programmed
    int64_t config_ready = 0;             // the same for the CONFIG cell (exact mode)
    void eeprom_processing(uint16_t loc, uint8_t data);
    void eeprom_step(uint16_t loc, uint8_t data);
    void row_erase();
    void byte_erase();
    void bulk_erase();
    void clear_eeprom_times() {
        eeprom.fill(0);
        config_ready = 0;
    }
    // The EEPROM of the chip in use, wherever CONFIG placed it, erased ($FF) as the chip
    // comes, before a program loads; no programming time is started.
    void erase_eeprom();

    // --- Timer, RTI, pulse accumulator ---------------------------------------------------
    float clock_freq = 2.0f;     // E-clock, MHz
    uint16_t actual_TCNT = 0;    // prescaler counter (current after sync_timer)
    uint16_t prescaler = 1;      // 1, 4, 8 or 16
    int64_t RTI_constant = 8200; // RTI period in cycles
    int64_t RTI_cycles = 8200;   // cycle at which the next RTI event is due
    bool RTI_first_pass = true;
    // Exact mode: where the RTI's divider started (the reset), as a cycle count modulo its longest
    // period, 2^16: every rate's periods end at multiples of their length from it.
    int64_t rti_origin = 0;
    bool RTI_interrupt_being_serviced = false;
    uint16_t PACC_edge = 0;      // gated-mode cycle counter (never reset)
    uint8_t foc_pending = 0;     // FOC bits written since the last timer tick

    // Accounts the E-cycles of one instruction. Until the cycle at which some peripheral next
    // has something to do (event_due_), only the count moves; TCNT and the prescaler catch up
    // when something looks (sync_timer).
    void cycle_compute(int n) {
        if (cycles + n <= event_due_) [[likely]] {
            cycles += n;
            unsynced_ += n;
            return;
        }
        cycle_compute_slow(n);
    }
    // Brings actual_TCNT and TCNT up to the current cycle count.
    void sync_timer();
    // Sets the cycle count from outside (reset, a restored session): TCNT does not move. A pin
    // that fell keeps counting from where it stood against the count.
    void set_cycles(int64_t value) {
        sync_timer();
        for (int64_t* from : {&irq_seen_from, &xirq_seen_from}) *from = value + std::max<int64_t>(0, *from - cycles);
        cop_start += value - cycles;  // the watchdog's divider keeps its phase
        rti_origin = (rti_origin + value - cycles) & 0xFFFF;  // and so does the RTI's
        cycles = value;
        timer_changed();
    }
    int64_t determine_RTI_rates();
    // The RTI period follows PACTL's RTR bits (and the clock, in classic mode) again. Exact mode:
    // the next flag falls where the free-running divider next ends a period of the new rate;
    // classic: one period from now.
    void rti_rearm();
    // The pulse-accumulator hot keys, applied between steps: Ctrl-F1 counts PACNT down, Alt-F1
    // counts it up and, on a wrap in event-counting mode, raises the PA interrupts.
    // A restored session's prescaler (1, 4, 8 or 16; anything else is ignored), whatever the
    // cycle count: TMSK2 sets it only in the first 64 cycles.
    void set_prescaler(uint16_t rate);
    void pacnt_down();
    void pacnt_up();
    // Something the timer depends on changed: work out the next event again.
    void timer_changed() { event_due_ = INT64_MIN; }

    // --- Serial communications interface (memory/sci.cpp) --------------------------------
    SciState sci;
    // E-cycles of one frame (start bit, 8 or 9 data bits, stop bit) at the BAUD rate.
    int64_t sci_frame_cycles();
    // The interrupt condition, evaluated again (RTI calls it: the request is a level).
    void sci_request();
    // The transmitter sends what the program gave it (the frame in its shift register and the
    // byte in its data register) while the rest of the machine stands still, as at the end of a
    // headless run; returns the E-cycles that took. The cycle count does not move.
    int64_t sci_drain_output();

    // --- Serial peripheral interface (memory/spi.cpp; the chip-exact mode) -----------------
    SpiState spi;
    // An outside master clocks `mosi` into the chip at `bit_cycles` E-cycles a bit: taken when
    // the SPI is an enabled slave with SS low and idle, SPIF then set eight bit times on.
    // Returns what the chip shifts out; $FF (MISO not driven) when it does not take it.
    uint8_t spi_slave_transfer(uint8_t mosi, int64_t bit_cycles);
    // The SPI's interrupt condition: SPIE with SPIF or MODF.
    bool spi_requested() const;

    // --- Pins and the A/D converter (memory/pins.cpp, memory/analog.cpp) ------------------
    PinState io;         // what the world drives on the input pins and analog inputs
    PioState pio;        // the parallel I/O's strobes and handshake (memory/parallel_io.cpp)
    // STRA as the world drives it: an active edge (PIOC's EGA) latches port C or acknowledges.
    void set_stra_pin(bool high);
    // STRB's level now (PIOC's INVB gives the active level).
    bool strb_pin() const;
    AdcState adc;        // the running conversion sequence
    Stimulus stimulus;   // timed pin changes, played as the cycle count passes them
    AnalogLog analog_log;  // the analog inputs' voltages over time
    // Gives a pin, a port, an analog input or a reference its value now (see PinChange).
    void set_pin(const PinId& pin, double value);
    // The value as the pins show it: volts, a pin's level, a port's byte (output pins their latch).
    double pin_value(const PinId& pin) const;
    uint8_t port_levels(Port p) const;
    // A stimulus to play from the current cycle count on, its first `played` changes taken as
    // played already (changes due apply at once).
    void load_stimulus(std::vector<PinChange> changes, std::string name, std::size_t played = 0);
    // Plays the stimulus again from its start (after a reset of the cycle count).
    void rewind_stimulus();
    // The voltage A/D channel 0-15 converts.
    double adc_channel_volts(unsigned channel) const;

    // --- Interrupts ----------------------------------------------------------------------
    std::array<uint16_t, 20> interrupt_queue{};  // descending, empty (0) slots last
    uint16_t interrupt_being_serviced = 0;
    bool SWI_in_progress = false;
    bool HPRIO_pending = false;
    bool disable_interrupt_screens = false;

    void interrupt_scheduler(uint16_t vector);
    bool service_interrupts();  // true when an interrupt was entered
    void setup_interrupt(uint16_t vector_pc);
    void force_interrupt(uint16_t vector_pc);  // the machine side of the interrupt menu
    void vector_fetch();
    static const char* interrupt_name(uint16_t vector);
    // Rank in service order: the address, except that the source HPRIO promotes ranks just
    // below XIRQ, above every other maskable source.
    uint16_t rank(uint16_t vector) const;

    // --- Execution mode and the chip's interrupt inputs (memory/exact.cpp) ----------------
    ExecMode mode = ExecMode::classic;
    bool exact() const { return mode == ExecMode::exact; }
    // Takes effect from the next step; a reset then gives the mode's register values.
    void set_mode(ExecMode m);
    // The levels of the IRQ and XIRQ pins (both active low: true = high = not requesting).
    void set_irq_pin(bool high);
    void set_xirq_pin(bool high);
    bool irq_pin = true, xirq_pin = true;
    // Requests of the interrupt menu in exact mode: the line is held low until the CPU takes it.
    bool irq_held = false, xirq_held = false;
    // OPTION's IRQE set: a fall of the IRQ pin is latched, and taking IRQ clears the latch.
    bool irq_latch = false;
    bool irq_edge_mode() const;
    // The EVB and EVBU boards wire OC5's output pin (PA3) to XIRQ.
    bool board_evb = false;
    // The cycle at which an input (a pin) next changes from outside, or a run ends: a wait does
    // not pass it.
    int64_t input_due = INT64_MAX;
    // A run's cycle limit, set by its owner for the run: the step that reaches it goes the slow
    // way, where the owner looks (run). INT64_MAX outside such a run.
    int64_t stop_cycle = INT64_MAX;
    void set_stop_cycle(int64_t at) {
        stop_cycle = at;
        timer_changed();
    }
    bool waiting = false;     // after WAI: the registers stacked, waiting for an interrupt
    bool stopped = false;     // after STOP with S clear: the clocks halted
    bool mask_delay = false;  // CLI or TAP cleared I: one more instruction before a maskable one
    int64_t irq_seen_from = 0, xirq_seen_from = 0;  // first cycle at which a pin's fall counts
    uint8_t protect_written = 0;  // time-protected registers written since reset (protect::)
    // TCNT's low byte as the read of its high byte latched it (exact mode), and where.
    uint8_t tcnt_low_latch = 0;
    int32_t tcnt_latch_pc = -1;
    int64_t tcnt_latch_cycle = -1;
    // A run cannot go on: a WAI that no interrupt can end, or a STOP that nothing will wake.
    bool cannot_wake() const;
    // The vector of the interrupt the chip would take at this boundary, 0 for none.
    uint16_t pending_vector() const;
    // The instruction at pc was an illegal opcode (classic mode: it ran as a no-op); cleared by
    // the tools that stop on it.
    bool illegal_seen = false;
    // Exact mode: the illegal-opcode trap, and an interrupt entry (stacked: WAI stacked already).
    void illegal_trap();
    void enter_interrupt(uint16_t vector, bool stacked);
    // The word of a vector, with the warning when it still holds the memory fill.
    uint16_t read_vector(uint16_t at);
    // Exact mode: an instruction changed what the interrupt logic looks at (I, X, a wait).
    void want_attention() {
        attention_ = true;
        timer_changed();
    }

    // --- COP watchdog and clock monitor (memory/cop.cpp) ----------------------------------
    // Exact mode, CONFIG's NOCOP clear: the watchdog counts the ticks of an E/2^15 divider that
    // each reset starts again and times out after 1, 4, 16 or 64 of them (OPTION's CR1:CR0),
    // resetting the chip through $FFFA. $55 then $AA written to COPRST clears the count, which
    // starts again from the divider's next tick: a clear gives the full time-out and up to one
    // tick more, as the manual's tolerance (-0, +1 tick) says.
    bool cop_enabled() const { return exact() && !(config_register & 0x04) && !resets_disabled(); }
    // The cycle the watchdog times out at, INT64_MAX while it is off. The count passes it: reset.
    int64_t cop_timeout() const;
    int64_t cop_start = 0;         // cycle at which the divider started (the last reset)
    int64_t cop_count_from = 0;    // the divider's tick (from cop_start) the count starts at
    bool cop_armed = false;        // $55 written to COPRST, $AA not yet
    // A reset the chip takes at the next instruction boundary, and the cycle it came at (-1:
    // the cycle it is taken at).
    ResetCause reset_pending = ResetCause::none;
    int64_t reset_pending_at = 0;
    void request_reset(ResetCause cause, int64_t at);
    // STOP with OPTION's CME set: the clock monitor sees the clock halt.
    bool clock_monitor_trips() const;
    // TEST1's DISR (set out of reset in the special modes) keeps both from resetting the chip.
    bool resets_disabled() const;

    // --- Modes and the memory they give (memory/modes.cpp, memory/boot_rom.cpp) -------------
    // Exact mode: the mode pins, read at each reset (HPRIO's RBOOT, SMOD, MDA and IRV take the
    // mode's values there). In the special modes (SMOD) the vectors are fetched from
    // $BFC0-$BFFF; with RBOOT the bootstrap ROM answers at $BF40-$BFFF; with MDA the expanded
    // bus is on: addresses inside no on-chip resource reach `external` memory, and where no
    // range maps one a read gives the address's low byte (the multiplexed address/data lines
    // still hold it) and a write goes nowhere.
    ChipMode chip_mode = ChipMode::single;
    std::vector<ExternalRange> external;
    // Sets the pins; the next reset gives their mode.
    void set_chip_mode(ChipMode mode);
    // The external memory map; a ROM's file is read by the caller, its bytes poked.
    void set_external(std::vector<ExternalRange> ranges);
    // HPRIO's mode bits may have changed behind the rules (a restored register image).
    void mode_changed();
    bool special_mode() const { return exact() && mem_ && (mem_[uint16_t(reg_base + reg::HPRIO)] & 0x40); }
    bool boot_rom_on() const { return exact() && mem_ && (mem_[uint16_t(reg_base + reg::HPRIO)] & 0x80); }
    bool expanded_bus() const { return exact() && mem_ && (mem_[uint16_t(reg_base + reg::HPRIO)] & 0x20); }
    // Whether a byte there is memory the CPU sees: false only where the expanded bus maps none.
    bool memory_at(uint16_t loc) const;
    // Where the CPU fetches the vector at `at` ($FFxx): $BFxx in the special modes.
    uint16_t vector_address(uint16_t at) const { return special_mode() ? uint16_t(at & 0xBFFF) : at; }
    // Bootstrap mode: what the host sends the loader before the line gives anything else
    // (download_program), and how much of it the receiver has taken.
    std::vector<uint8_t> boot_line;
    std::size_t boot_line_next = 0;
    // Bootstrap mode: the bytes a program loaded at $0000-$00FF leave memory, which gets
    // `before` back, and become the download a host sends the loader: $FF, then those 256.
    void download_program(const std::array<uint8_t, 256>& before);

    // --- Reset ---------------------------------------------------------------------------
    void pwr_reset();
    // Exact mode: a register of the block after reset, by its offset.
    uint8_t exact_reset_value(uint16_t offset) const;
    // The user reset: cycles to 0, pc and qq to the start address, EEPROM times cleared.
    void reset(uint16_t start);

    // Stack helpers (push writes at sp, then decrements).
    void push8(uint8_t v) {
        write(sp, v);
        --sp;
    }
    uint8_t pull8() {
        ++sp;
        return read(sp);
    }
    void push16(uint16_t v) {
        push8(uint8_t(v));
        push8(uint8_t(v >> 8));
    }
    uint16_t pull16() {
        uint16_t hi = pull8();
        return uint16_t(hi << 8 | pull8());
    }
    void push_frame();  // PC, Y, X, A, B, CC: the frame of SWI and every interrupt entry

    // A debugger's record of the calls and interrupts entered; nullptr: none is kept.
    Attached<CallChain> calls;

    // --- Parts wired to the chip (memory/wiring.h) ------------------------------------------
    // `wiring` (declared last, out of the way of the members a run touches) is set by the
    // Wiring itself; nullptr: no part is connected and none is told anything.
    // The wiring or its connections changed: the pages a part claims leave the fast path, and
    // the parts' due times are looked at again.
    void wiring_changed() {
        update_fast_pages();
        timer_changed();
    }

private:
    int read_slow(uint16_t loc);
    void write_slow(uint16_t loc, uint8_t v);
    void write_wired(uint16_t loc, uint8_t v);
    void write_rules(uint16_t loc, uint8_t v);
    void store(uint16_t loc, uint8_t v);
    void update_fast_pages();
    bool protected_write(uint16_t offset, uint8_t& value);
    void compare_pins(int k, uint8_t oc1m, uint8_t oc1d);
    uint8_t compare_action(int k) const;
    uint8_t compare_driven_pins() const;
    bool eeprom_protected(uint16_t loc) const;
    // Exact mode: the EEPROM latch holds a write to CONFIG.
    bool config_latched() const { return exact() && eeprom_info.loc == uint16_t(reg_base + reg::CONFIG); }
    uint8_t tcnt_read(uint16_t offset);
    void move_blocks(uint8_t init_value);
    void cycle_compute_slow(int n);
    // The one place where the peripherals report the first cycle they must see one by one.
    void plan_events() {
        event_due_ = std::min({timer_due(), sci_due(), spi_due(), stimulus_due(), parts_due(), cop_timeout(),
                               stop_cycle - 1});
    }
    int64_t timer_due();
    int64_t sci_due() const;
    void sci_advance();
    void sci_reset();
    void sci_read(uint16_t offset);
    void sci_write_data(uint8_t v);
    void sci_control(uint8_t old_sccr2);
    void sci_start_tx(int64_t at);
    void sci_poll_line(int64_t at);
    void sci_wave(uint8_t pin, int64_t at, uint8_t byte, bool ninth);
    uint8_t& sci_reg(uint16_t offset) { return mem_[uint16_t(reg_base + offset)]; }
    void spi_reset();
    int64_t spi_due() const;
    void spi_advance();
    void spi_read(uint16_t offset);
    void spi_write(uint16_t offset, uint8_t value);
    void spi_clear_seen(uint8_t flags);
    void spi_check_ss();
    bool spi_master() const;
    bool spi_ss_low() const;
    void spi_waves(const SpiFrame& frame);
    uint8_t spi_reg(uint16_t offset) const { return mem_[uint16_t(reg_base + offset)]; }
    uint8_t& spi_reg(uint16_t offset) { return mem_[uint16_t(reg_base + offset)]; }
    int64_t insn_end() const;
    // Who drives the pins of port D (chip-exact mode): DDRD's outputs, taken over by the SCI
    // and the SPI while they are on.
    struct PortDrive {
        uint8_t outputs = 0;   // pins the chip drives
        uint8_t forced = 0;    // of those, the ones a peripheral drives, at `levels`
        uint8_t levels = 0;
        bool open_drain = false;  // DWOM: an output at 1 lets go of its pin
    };
    PortDrive port_d_drive() const;
    uint8_t port_d_levels() const;
    void adc_sync();
    void adc_write(uint16_t offset, uint8_t value);
    uint8_t port_inputs(Port p) const;
    uint8_t port_read(uint16_t offset, uint8_t stored) const;
    void set_port_pins(Port p, uint8_t mask, uint8_t levels);
    void capture_edge(int bit, bool rising);
    void pulse_edge(bool rising);
    bool pacc_gate_open() const;
    void apply_stimulus();
    int64_t stimulus_due() const;
    int64_t parts_due() const { return wiring ? wiring->due() - 1 : INT64_MAX; }
    // Tells the parts that pins may have moved (nothing without a wiring).
    void pins_moved(int64_t at) {
        if (wiring) [[unlikely]]
            wiring->pins_moved(at);
    }
    void advance_cycles(int n);
    void fetch_uncached(uint8_t opcode);
    void drop_decoded(uint16_t loc);
    void drop_all_decoded();
    void dinst_interrupt_or_vector(uint8_t opcode);
    bool exact_service();  // true when the step was an entry, a wait or a stop
    void exact_levels_changed();
    void wait_step();
    bool pin_low(bool pin, bool held, int64_t seen_from) const;
    bool irq_requested(int64_t seen_from) const;
    bool xirq_low() const;
    void finish_int();
    void chip_reset();
    bool mode_read(uint16_t loc, uint8_t& value) const;
    bool mode_drops_write(uint16_t loc) const;
    bool on_chip(uint16_t loc) const;
    bool page_plain(unsigned page) const;
    uint8_t hprio_write(uint8_t old, uint8_t value) const;
    bool mode_memory_ = false;  // exact mode: the boot ROM or the expanded bus changes reads
    void pio_read(uint16_t offset);
    void pio_write(uint16_t offset, uint8_t& value);
    bool parallel_irq() const;
    // The output handshake's three-state variant: STRA at its active level drives every port C pin.
    bool strobe_drives_port_c() const;
    void cop_write(uint8_t value);
    void cop_check();
    int allocate();
    void release();
    void fatal(const std::string& message);
    void warn(const std::string& message);

    Machine& operator=(const Machine&) = default;  // assign_state

    StateBuffer<uint8_t> mem_;
    std::array<bool, 256> fast_page_{};  // pages the CPU may touch without a rule
    // Decoded instructions by address, and for each byte whether a decoded one holds it.
    CacheBuffer<Decoded> decoded_{0x10000};
    CacheBuffer<InsnText> texts_{0x10000};  // their texts
    CacheBuffer<uint8_t> code_{0x10000};
    bool any_decoded_ = false;  // since the cache was last emptied
    static constexpr Decoded through_step_{};  // never decoded: a run takes step()
    bool attention_ = false;  // exact mode: look at the interrupt sources before the next instruction
    int64_t event_due_ = INT64_MIN;  // up to this cycle only the count moves (plan_events)
    int64_t unsynced_ = 0;           // cycles counted since TCNT was last brought up to date
    unsigned prescale_shift_ = 0;

public:
    Attached<Wiring> wiring;
};

}  // namespace korvu

// The handlers, and with them the run's inlined copies (cpu/run_inline.h), which the loop
// above executes.
#include "cpu/handlers.h"

