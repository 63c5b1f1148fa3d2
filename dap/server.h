// korvu-dap's server: the requests of the Debug Adapter Protocol on one simulated 68HC11 with
// the debugger core, and the events it sends back.
//
// Single-threaded: the caller feeds the bytes that came (receive) and, while a run is going on,
// calls work() between looks at its input; each call runs one slice of the run, so a pause or a
// new breakpoint is taken in within milliseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cpu/machine.h"
#include "memory/wiring.h"
#include "dap/expression.h"
#include "dap/protocol.h"
#include "debug/debug_host.h"
#include "debug/debugger.h"
#include "debug/history.h"
#include "debug/launch.h"
#include "platform/pacer.h"

namespace korvu::dap {

using nlohmann::json;

// A request that cannot be done: its message goes back in the error response.
struct RequestError {
    std::string message;
};

// The whole number `name` of the arguments `a`, from `lo` to `hi` (hi >= 0); `otherwise` when it
// is not given. A fraction, a number out of the range (1e308) or no number at all is a
// RequestError that says which and shows the value given.
int64_t whole_number(const nlohmann::json& a, const char* name, int64_t lo, int64_t hi,
                     std::optional<int64_t> otherwise = std::nullopt);

class Server {
public:
    using Writer = std::function<void(const std::string&)>;
    // `clock`: the wall clock a paced run keeps to (the system's when none is given).
    explicit Server(Writer write, platform::Clock* clock = nullptr);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Bytes from the client, in pieces of any size.
    void receive(std::string_view bytes);
    // A run is going on: call work() until it is not.
    bool running() const { return debugger_.running(); }
    void work();
    // A paced run (the launch's "speed") ahead of the wall clock: the milliseconds until its
    // next slice, which the caller spends waiting for input; 0 when work() goes on at once.
    int64_t wait_ms();
    // The client disconnected (or the input ended): the server has nothing more to do.
    bool finished() const { return finished_; }

    // Steps of one slice: a few milliseconds of running.
    uint64_t slice_steps = 2'000'000;

private:
    class ServerHost;
    using Handler = json (Server::*)(const json& arguments);
    static const std::map<std::string, Handler, std::less<>>& handlers();

    void handle(const json& message);
    void send(json message);
    void respond(const json& request, bool success, json body, const std::string& message = {});
    void event(const std::string& name, json body = json::object());
    void console(std::string_view text);  // an output event of category console (batched)
    void flush_output();
    void stopped(debug::Stop reason);
    void begin();                       // the launched program starts (or stops on entry)
    void go(debug::Goal goal);
    void require_program() const;
    void require_stopped() const;
    void after_history_move();  // the machine was put back to an earlier step

    // Requests (server.cpp: the session; breakpoints.cpp; inspect.cpp; memory_requests.cpp).
    json initialize(const json& a);
    json launch(const json& a);
    json configuration_done(const json& a);
    json disconnect(const json& a);
    json terminate(const json& a);
    json restart(const json& a);
    json threads(const json& a);
    json continue_(const json& a);
    json next(const json& a);
    json step_in(const json& a);
    json step_out(const json& a);
    json step_back(const json& a);
    json reverse_continue(const json& a);
    json pause(const json& a);
    json set_breakpoints(const json& a);
    json set_instruction_breakpoints(const json& a);
    json set_function_breakpoints(const json& a);
    json set_data_breakpoints(const json& a);
    json set_exception_breakpoints(const json& a);
    json data_breakpoint_info(const json& a);
    json stack_trace(const json& a);
    json scopes(const json& a);
    json variables(const json& a);
    json set_variable(const json& a);
    json evaluate(const json& a);
    json read_memory(const json& a);
    json write_memory(const json& a);
    json disassemble(const json& a);
    json loaded_sources(const json& a);

    // Helpers of the requests.
    json source_json() const;            // the program's source as a DAP Source
    json location(uint16_t at) const;     // {source, line} of an address, or {}
    std::string routine_name(uint16_t at) const;
    uint16_t address(const json& a) const;  // memoryReference + offset of the arguments
    void apply_breakpoints();             // the resolved addresses to the core
    const char* breakpoint_kind(uint16_t at) const;  // the stopped reason for a breakpoint there
    bool breakpoint_holds();              // at pc: some breakpoint's condition and hit count hold
    json resolve_source_breakpoints();
    json resolve_function_breakpoints();
    json resolve_instruction_breakpoints();
    void arm_data_breakpoints();          // the data breakpoints to the machine and the core
    std::optional<uint16_t> data_address(const json& a) const;  // of dataBreakpointInfo
    void send_sci(std::string_view text);  // bytes for the serial receiver
    bool launch_from(const json& a, std::string& error);
    // A source's assembly errors and warnings, each an output event at its file and line.
    void report_assembly();

    Writer write_;
    Reader reader_;
    std::unique_ptr<platform::Clock> own_clock_;
    platform::Pacer pacer_;
    double speed_ = 0.0;  // the launch's "speed": 0 as fast as the host can
    std::unique_ptr<ServerHost> host_;
    Machine machine_;
    std::unique_ptr<Wiring> wiring_;  // the launch's devices; gone before the machine
    debug::Debugger debugger_;
    debug::History history_;  // for stepping back
    debug::DataBreakpoints data_points_;
    std::vector<debug::DataBreakpoint> data_bps_;
    std::vector<int> data_ids_;  // their breakpoint ids, in the same order
    int64_t seq_ = 1;
    bool finished_ = false;
    bool launched_ = false, configured_ = false, started_ = false;
    bool stop_on_entry_ = false;
    // What a request sets going after its response.
    bool started_pending_ = false;
    bool after_terminate_ = false;
    std::optional<debug::Goal> run_after_;
    std::optional<debug::Stop> stop_after_;  // a step back's stop
    json launch_args_;
    std::vector<uint16_t> watch_;        // the watch scope's addresses
    std::string console_, sci_out_;       // output waiting to be sent
    std::deque<uint8_t> sci_in_;          // bytes for the receiver

    // Breakpoints as asked for, resolved against the loaded program.
    struct Asked {
        Asked(int id_, int line_, std::string text_ = {}, int64_t offset_ = 0)
            : id(id_), line(line_), text(std::move(text_)), offset(offset_) {}
        int id = 0;
        int line = 0;           // source
        std::string text;       // function name or instruction reference
        int64_t offset = 0;     // instruction breakpoints
        std::optional<uint16_t> at;  // where it stops, once resolved
        // Its condition and hit count, as typed and as understood; the hits counted are those
        // with the condition true.
        std::string condition_text, hit_text;
        std::optional<Condition> condition;
        std::optional<HitCondition> hit;
        uint64_t hits = 0;
        void take_conditions(const json& asked);
    };
    std::vector<Asked> source_bps_, function_bps_, instruction_bps_;
    // A breakpoint found at `at`: verified, unless its condition or hit count is not understood.
    void verify(Asked& b, uint16_t at, json& out);
    std::string source_bps_path_;
    int next_breakpoint_id_ = 1;
    std::map<uint16_t, std::vector<int>> hit_ids_;  // breakpoint ids by address
};

}  // namespace korvu::dap
