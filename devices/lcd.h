// A character LCD module (an HD44780 controller) wired to the chip: on the bus, or on port pins.
//
//   lcd16x2@C000                     on the bus: the instruction register at $C000 and the data
//                                    register at $C001 (RS on address line A0), R/W from the
//                                    CPU's access, E from the bus cycle
//   lcd20x4@pins:RS=PB1,E=PB0,D=PORTC           on pins, the 8-bit interface (D0-D7 on PC0-PC7)
//   lcd16x2@pins:RS=PA4,E=PA5,RW=PA6,D=PC4-PC7  the 4-bit interface (D4-D7), R/W on a pin
//   lcd20x4@hc595:RS=QE,E=QF,D=QA-QD            on the output pins QA-QH of the 74HC595
//                                    attached before it (4-bit interface, R/W tied low)
//
// Modules: lcd16x2, lcd20x2, lcd20x4. On pins, a write is taken on E's falling edge; with R/W
// high (a pin given as RW, else tied low) the module drives the data pins from E's rising edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_option.h"
#include "devices/hd44780.h"
#include "memory/wiring.h"

namespace korvu::devices {

class Lcd : public Part {
public:
    Lcd(std::string kind, LcdGeometry geometry, double cycles_per_us)
        : kind_(std::move(kind)), controller_(geometry, cycles_per_us) {}
    std::string name() const override { return kind_; }
    void reset() override { controller_.power_on(0); }
    const Hd44780& controller() const { return controller_; }
    // The display's rows as text.
    std::vector<std::string> text() const { return controller_.text(); }

protected:
    std::string kind_;
    Hd44780 controller_;
};

class LcdOnBus : public Lcd {
public:
    LcdOnBus(std::string kind, LcdGeometry geometry, double cycles_per_us, uint16_t base)
        : Lcd(std::move(kind), geometry, cycles_per_us), base_(base) {}
    bool bus_read(uint16_t loc, uint8_t& value, int64_t cycle) override;
    void bus_write(uint16_t loc, uint8_t value, int64_t cycle) override;
    uint16_t base() const { return base_; }

private:
    uint16_t base_;
};

// The module's pins as wired to the chip's port pins.
struct LcdPins {
    PinId rs, e, rw;
    bool has_rw = false;
    std::vector<PinId> data;  // D0-D7, or D4-D7 for the 4-bit interface
};

class LcdOnPins : public Lcd {
public:
    LcdOnPins(std::string kind, LcdGeometry geometry, double cycles_per_us, LcdPins pins, Wiring& wiring)
        : Lcd(std::move(kind), geometry, cycles_per_us), pins_(std::move(pins)), wiring_(wiring) {}
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override;
    const LcdPins& pins() const { return pins_; }

private:
    bool level(const PinId& pin) const;
    uint8_t data_lines() const;  // D7-D0 as the module sees them (4 pins: D7-D4)

    LcdPins pins_;
    Wiring& wiring_;
};

// The module's pins as wired to another part's output pins (bit n: output n; a 74HC595's QA is
// output 0). R/W is tied low: nothing reads the module.
struct LcdOutputs {
    int rs = 0, e = 0;
    std::vector<int> data;  // D0-D7, or D4-D7 for the 4-bit interface
};

class LcdOnOutputs : public Lcd {
public:
    LcdOnOutputs(std::string kind, LcdGeometry geometry, double cycles_per_us, LcdOutputs pins)
        : Lcd(std::move(kind), geometry, cycles_per_us), pins_(std::move(pins)) {}
    // A write on E's falling edge, of the RS and data levels the lines held while E was high.
    void outputs_changed(const Part& source, uint32_t before, int64_t cycle) override;
    const LcdOutputs& pins() const { return pins_; }

private:
    LcdOutputs pins_;
};

// The geometry of a module name ("lcd16x2"); false when it is none of the modules.
bool lcd_geometry(const std::string& kind, LcdGeometry& out);

// Makes the LCD of `option` (its name an LCD module), kept by `wiring`, and connects it; on a
// fault writes why to `error` and returns false.
bool attach_lcd(const DeviceOption& option, Wiring& wiring, std::string& error);

}  // namespace korvu::devices
