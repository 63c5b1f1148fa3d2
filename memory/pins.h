// The chip's pins as the world outside sees them: the levels given to the input pins of ports
// A, C, D and E, the voltages on the analog inputs PE0-PE7 and the two references, the A/D
// converter's running sequence, and a stimulus (timed changes of pins) played against the cycle
// count. Plain copyable data; the behaviour is in memory/pins.cpp and memory/analog.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvu {

// The ports whose pins can be named, in register order.
enum class Port : uint8_t { A, B, C, D, E };
inline constexpr int port_count = 5;

// A pin, a whole port, an analog input or a reference, as a stimulus or an option names it; irq
// and xirq are the interrupt pins (active low), which only the chip-exact mode has.
struct PinId {
    // stra, strb: the parallel I/O's strobe pins (chip-exact mode), STRA an input, STRB an output.
    enum Kind : uint8_t { bit, byte, analog, vrl, vrh, irq, xirq, stra, strb };  // byte: a whole port
    Kind kind = bit;
    Port port = Port::A;
    uint8_t n = 0;  // the bit of a pin, the channel of an analog input
    bool operator==(const PinId&) const = default;
};

// One change: at `cycle`, `pin` takes `value` (volts for an analog input or a reference, 0 or 1
// for a pin, the byte for a port).
struct PinChange {
    int64_t cycle = 0;
    PinId pin;
    double value = 0;
    bool operator==(const PinChange&) const = default;
};

// A key of a board's keypad going down or up at `cycle`; keys are numbered from 0, row by row.
struct KeyEvent {
    int64_t cycle = 0;
    int key = 0;
    bool down = true;
    bool operator==(const KeyEvent&) const = default;
};

namespace pins {
inline constexpr double vdd = 5.0;          // the supply: analog values lie within 0 V .. VDD
inline constexpr double threshold = 2.5;    // a Port E pin at or above this reads 1
inline constexpr double rc_clock_mhz = 1.5; // the A/D's own RC clock with OPTION's CSEL set
inline constexpr int conversion_cycles = 32;  // E-cycles of one conversion (CSEL clear)
// OPTION, ADCTL
inline constexpr uint8_t ADPU = 0x80, CSEL = 0x40;
inline constexpr uint8_t CCF = 0x80, SCAN = 0x20, MULT = 0x10;
// PACTL
inline constexpr uint8_t DDRA7 = 0x80, PAEN = 0x40, PAMOD = 0x20, PEDGE = 0x10;
}  // namespace pins

// The input captures in the order the timer handles them, IC3, IC2, IC1, which is also the
// order of their pins PA0, PA1, PA2.
struct InputCapture {
    uint8_t edge_shift;  // position of the edge bits in TCTL2
    uint16_t tic;        // offset of the capture register (TIC3, TIC2, TIC1)
    uint8_t flag;        // bit in TMSK1 / TFLG1
    uint16_t vector;
};
inline constexpr InputCapture input_captures[3] = {
    {0, 0x14, 0x01, 0xFFEA},
    {2, 0x12, 0x02, 0xFFEC},
    {4, 0x10, 0x04, 0xFFEE},
};

// The levels of one port's pins that the world drives. An input pin nobody drives reads the
// byte stored in its register, as it always has.
struct PortPins {
    uint8_t level = 0;   // the driven level of each pin
    uint8_t driven = 0;  // pins given a level
    bool operator==(const PortPins&) const = default;
};

// The A/D converter's sequence of four conversions (or a continuous scan).
struct AdcState {
    bool running = false;  // started by an ADCTL write with ADPU set; stopped by ADPU clear
    int64_t start = 0;     // cycle count of the writing instruction
    int64_t period = pins::conversion_cycles;  // E-cycles of one conversion
    int64_t done = 0;      // conversions of the sequence whose result is in ADR1-ADR4
    bool told_off = false; // the "powered down" message was given since the last reset
    bool operator==(const AdcState&) const = default;
};

struct PinState {
    std::array<PortPins, port_count> ports{};
    std::array<double, 8> volts{};  // PE0-PE7
    double vrl = 0.0, vrh = pins::vdd;
    // Whether each input capture pin (PA0-PA2) and PA7 has been given a level: a driven pin
    // captures and counts on its edges; one never driven keeps the timer's every-tick rule.
    bool driven(Port p, int bit) const { return ports[int(p)].driven >> bit & 1; }
    bool operator==(const PinState&) const = default;
};

// The parallel I/O's handshake (chip-exact mode, memory/parallel_io.cpp): the STRA pin as the
// world drives it and what STRB's level follows from.
struct PioState {
    bool stra = false;           // STRA's level
    bool staf_seen = false;      // PIOC was read with STAF set: the next PORTCL access clears it
    bool data_pending = false;   // output handshake: PORTCL written, STRA has not acknowledged it
    int64_t strb_until = -1;     // a pulse on STRB lasts up to this cycle
    bool operator==(const PioState&) const = default;
};

// The voltages the analog inputs have had since cycle 0, for plots against time.
class AnalogLog {
public:
    void add(int64_t cycle, unsigned channel, double volts);
    // The voltage in force at `cycle`.
    double at(unsigned channel, int64_t cycle) const;
    // Starts again at cycle 0 with these voltages.
    void restart(const std::array<double, 8>& volts);
    bool operator==(const AnalogLog&) const = default;

private:
    struct Point {
        int64_t cycle;
        double volts;
        bool operator==(const Point&) const = default;
    };
    static constexpr std::size_t kLimit = 1 << 15;  // points a channel keeps; older ones go
    std::array<std::vector<Point>, 8> points_{};
    std::array<double, 8> before_{};  // before the first point kept
};

// The stimulus and how far it has been played.
struct Stimulus {
    std::vector<PinChange> changes;  // in cycle order
    std::size_t next = 0;            // the first change not yet applied
    std::string name;                // the file it came from, for displays
    bool operator==(const Stimulus&) const = default;
};

// The code the A/D's successive approximation gives for `volts` between `vrl` and `vrh`:
// transitions half a step from each code, $00 at VRL, $FF from VRH - 1.5 steps on.
uint8_t adc_code(double volts, double vrl, double vrh);

// A name: "PA0".."PA7", "PB0".., "PC0".., "PD0".."PD5", "PE0".."PE7" (a pin, or for PEn with
// `analog` an analog input), "PORTA".."PORTE", "VRL", "VRH", "IRQ", "XIRQ"; either case. False
// for anything else.
bool parse_pin_name(std::string_view name, bool analog, PinId& out);
// The canonical name of a pin ("PA0", "PORTC", "PE3", "VRH").
std::string pin_name(const PinId& pin);
// A value for a pin: volts for an analog input or reference (0 to 5), 0 or 1 for a pin, hex
// (1 or 2 digits, "$" or "0x" allowed) for a port. Writes why to `error` and returns false.
bool parse_pin_value(const PinId& pin, std::string_view text, double& out, std::string& error);
// Whether the world may drive the pin (an input pin of A, C, D or E, an analog input or a
// reference); PORTB and the output pins of port A are driven by the chip alone.
bool pin_is_input(const PinId& pin);

// "NAME=VALUE" as --analog (`analog`: PEn, VRL, VRH in volts) or --pin (a pin 0 or 1, IRQ and
// XIRQ too, a port a hex byte) give it; the change is at cycle 0. Writes why to `error` and returns false.
bool parse_pin_assignment(std::string_view text, bool analog, PinChange& out, std::string& error);

// A stimulus file: one change a line, "CYCLE PIN VALUE", blanks between; "#" starts a comment;
// empty lines are skipped; cycles never go down. A PEn value is in volts; IRQ, XIRQ and STRA take
// 0 or 1, their level, and only with `interrupt_pins` (the chip-exact mode). "CYCLE KEY N
// DOWN|UP" presses or lets go key N (0 to 15) of the board's keypad, and only where `keys` is
// given (the caller has a keypad to play them on). On a fault writes "line N: ..." to `error` and
// returns false.
bool parse_stimulus(std::string_view text, std::vector<PinChange>& out, std::string& error,
                    bool interrupt_pins = false, std::vector<KeyEvent>* keys = nullptr);

}  // namespace korvu
