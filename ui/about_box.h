// The About box: version, date, a running clock, free memory, the working directory and the
// program in simulation.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "ui/sim_screen.h"

namespace korvu::ui {

// "Time:  01:05:00 PM": twelve-hour form, 12 for noon and for midnight.
std::string about_time_text(const std::tm& t);

// What the box reports about the system.
struct AboutFacts {
    std::string directory;               // the working directory
    uint64_t free_bytes = 0;             // memory free
    std::function<std::tm()> local_time;  // the date and time, asked again for the clock
    static AboutFacts of_system();
};

// Shows the box until a key. `module` is the program in simulation.
void about(SimScreen& scr, const std::string& module);
void about(SimScreen& scr, const std::string& module, const AboutFacts& facts);

}  // namespace korvu::ui
