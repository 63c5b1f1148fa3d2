// The label list (Alt-L): the program's labels with their addresses, sorted by name, found by
// typing the start of a name. The chosen label's address goes back to the session with what to
// do there: run to it, put a breakpoint on it, dump memory from it, or set pc to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvu::ui {

class SimScreen;

struct LabelEntry {
    std::string name;
    uint16_t address = 0;
};

struct LabelChoice {
    enum Action { none, run_to, breakpoint, dump, set_pc } action = none;
    uint16_t address = 0;
};

LabelChoice label_list(SimScreen& scr, std::vector<LabelEntry> labels);

}  // namespace korvu::ui
