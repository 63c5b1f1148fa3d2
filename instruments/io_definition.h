// The definition of a user I/O screen: devices placed on a 640 x 480 screen and bound to a
// port or memory byte (LED, SSEG, GAUGE, SWITCH) or to an analog input (SLIDER).
//
//   device=LED,position=(100,100),port=$1012,bit=0,title="Power";
//   device=SSEG,position=(100,200),digits=2,port=$03ed,title="Count";
//   device=GAUGE,position=(100,300),port=$103e,title="Strain",min=0,max=10;
//   device=SWITCH,position=(300,100),port=$1003,bit=2,title="Door";
//   device=SLIDER,position=(300,200),pin=PE1,min=0,max=5,title="Level";
//   device=LED,position=(100,400),part=hc595,bit=7,title="QH";
//   device=LED,position=(300,300),pin=STRB,title="Data ready";
//
// An LED may show an output of a part wired to the chip (part=NAME, the part's name, in place
// of port=): the part's output pin `bit`. In place of port= and bit=, an LED may show a strobe
// of the parallel I/O (pin=STRA or pin=STRB) and a SWITCH drive STRA (pin=STRA). A GAUGE may
// show a byte of a part's outputs (part=NAME,byte=N: its output pins 8N to 8N+7, such as the
// DACs A, B and C of a max512):
//
//   device=GAUGE,position=(100,300),part=max512,byte=1,title="DAC B",min=0,max=5;
//
// Three devices show a part and drive it:
//
//   device=LCD,position=(40,380),part=lcd16x2,title="Display";
//   device=KEYPAD,position=(460,300),part=keypad4x4,title="Keys",labels="123A456B789C*0#D";
//   device=BUTTON,position=(560,120),part=button,title="Start";
//
// An LCD shows the display of an LCD module, a KEYPAD the keys of a key matrix (labels=, one
// character a key, row by row, is what is written on them and the key typed to press one), a
// BUTTON a push-button. A part is named as it was attached (the first part of that name).
// Fields are NAME=VALUE separated by commas, a device ends with ";", blanks and line breaks
// may stand between them, and "#" starts a comment that runs to the end of its line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory/pins.h"

namespace korvu::instruments {

struct IoDevice {
    enum Kind : uint8_t { led, sseg, gauge, switch_, slider, lcd, keypad, button };
    Kind kind = led;
    int x = 0, y = 0;
    uint16_t port = 0;     // the byte shown or, for a switch, the port register whose pin it drives
    int bit = 0;           // LED and SWITCH
    int digits = 2;        // SSEG: 1 or 2 show the byte, 3 and more the word at port, port + 1
    double min = 0, max = 10;  // GAUGE (the byte's 0 to 255 spread over them) and SLIDER (volts)
    std::string title;
    PinId pin;             // SLIDER; LED and SWITCH on a strobe (STRA, STRB)
    int byte = 0;          // GAUGE on a part: the byte of its outputs shown
    std::string part;      // LED, GAUGE: the part whose output it shows (port= not given); LCD, KEYPAD, BUTTON
    std::string labels;    // KEYPAD: one character a key (empty: as the keypad's size has them)
    int line = 0, column = 0;  // where the device begins in the file
};

inline constexpr std::size_t kTitleLength = 19;

// Whether a device of `kind` shows a part (and needs part=) rather than a byte or a pin.
constexpr bool shows_part(IoDevice::Kind kind) {
    return kind == IoDevice::lcd || kind == IoDevice::keypad || kind == IoDevice::button;
}

// Parses a definition. On a fault writes "line L, column C: why" to `error` and returns false
// (`out` then holds nothing).
bool parse_io_definition(std::string_view text, std::vector<IoDevice>& out, std::string& error);

}  // namespace korvu::instruments
