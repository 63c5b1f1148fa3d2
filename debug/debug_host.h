// The part of a Host that a debugger needs: the prompt after WAI or SWI and a fatal error reach
// the debugger, which ends its run there. Hosts of korvu-dap and korvu-run derive from it.
#pragma once

#include "cpu/host.h"
#include "debug/debugger.h"

namespace korvu::debug {

class DebugHost : public Host {
public:
    Debugger* debugger = nullptr;

    void do_int() override {
        if (debugger) debugger->interrupt_prompt();
    }
    bool error_panel(std::string_view message, PanelKind kind) override {
        (void)message;
        if (kind == PanelKind::fatal && debugger) debugger->fatal();
        return true;  // warnings are answered "go on"
    }
};

}  // namespace korvu::debug
