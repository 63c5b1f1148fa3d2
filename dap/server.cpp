/*
 * Runs a Debug Adapter Protocol session over one simulated 68HC11. Bytes given to receive() become
 * messages, handle() finds the handler in a table, sends its response, and then acts on the flags
 * the handler left behind: begin, report a stop, run, or terminate. Because of those flags, an
 * event or run that a request causes follows its response. Execution goes in slices: go() starts a
 * run, and work() has to be called again, after wait_ms(), until a stop is reported. Serial and
 * console text gathers in two buffers that flush_output() sends as output events.
 */
#include "dap/server.h"

#include <cctype>
#include <cmath>
#include <filesystem>

#include "cpu/format.h"
#include "devices/board_files.h"
#include "devices/device_option.h"
#include "platform/data_folders.h"
#include "platform/whole_file.h"

namespace korvu::dap {

// The machine's messages become console output; the serial port's bytes go to and come from
// the client.
class Server::ServerHost : public debug::DebugHost {
public:
    explicit ServerHost(Server& s) : s_(s) {}
    void stat_write(std::string_view text) override {
        std::string line;
        // Backquotes in the machine's status text are dropped, so they don't show in the client's
        // console.
        for (char c : text)
            if (c != '`') line += c;
        s_.console(line + "\n");
    }
    bool error_panel(std::string_view message, PanelKind kind) override {
        s_.console(std::string(kind == PanelKind::fatal ? "fatal: " : "warning: ") + std::string(message) + "\n");
        // The panel is printed as well as handed to the base class, whose answer is the one the
        // machine gets.
        return DebugHost::error_panel(message, kind);
    }
    // Bytes only gather here. They reach the client at the next flush_output(), so a program that
    // prints a character at a time doesn't cause an event for each one.
    void sci_transmit(uint8_t byte) override { s_.sci_out_.push_back(char(byte)); }
    void watched_write(uint16_t loc) override { s_.data_points_.written(loc); }
    bool sci_receive(uint8_t& byte) override {
        // With nothing queued the byte is left untouched and false tells the machine that none
        // came in.
        if (s_.sci_in_.empty()) return false;
        byte = s_.sci_in_.front();
        s_.sci_in_.pop_front();
        // The byte has just left the queue, so the history is told of it together with the cycle
        // count at which it was taken.
        s_.history_.sci_received(s_.machine_.cycles, byte);
        return true;
    }

private:
    Server& s_;
};

namespace {

// Bytes as text: a byte above $7F stands for the character of its code.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        const auto c = uint8_t(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            // The two-byte form of UTF-8: the top two bits go into the lead byte, the low six into
            // the next. $E9 gives C3 A9. JSON strings have to be UTF-8, so raw serial bytes can't
            // be put into a message as they are.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Missing and null both mean "not given" and yield the default. Nothing is converted: 1 or "true"
// is refused, which ends the request with an error that names the setting.
bool flag(const json& a, const char* name, bool otherwise) {
    const auto it = a.find(name);
    if (it == a.end() || it->is_null()) return otherwise;
    if (!it->is_boolean()) throw RequestError{std::string(name) + " must be true or false"};
    return it->get<bool>();
}

// A setting that is missing, null or "" comes back as the same empty string, so callers can't tell
// these apart and treat all of them as not given.
std::string text(const json& a, const char* name) {
    const auto it = a.find(name);
    if (it == a.end() || it->is_null()) return {};
    if (!it->is_string()) throw RequestError{std::string(name) + " must be a string"};
    return it->get<std::string>();
}

}  // namespace

int64_t whole_number(const json& a, const char* name, int64_t lo, int64_t hi, std::optional<int64_t> otherwise) {
    const auto it = a.find(name);
    if (it == a.end() || it->is_null()) {
        if (otherwise) return *otherwise;
        throw RequestError{std::string(name) + " is missing"};
    }
    auto bad = [&] {
        // The offending value is cut to 40 characters, so a huge array or string can't swell the
        // error message.
        return RequestError{format("%s must be a whole number from %lld to %lld, not %s", name, static_cast<long long>(lo),
                                   static_cast<long long>(hi), it->dump().substr(0, 40).c_str())};
    };
    // Unsigned has to be tested first, since is_number_integer() is true for unsigned values as
    // well. The comparison is made before the cast: 18446744073709551615 would turn into -1 as an
    // int64_t and slip under the upper limit.
    if (it->is_number_unsigned()) {
        if (it->get<uint64_t>() > uint64_t(hi)) throw bad();
        return int64_t(it->get<uint64_t>());
    }
    if (it->is_number_integer()) {
        if (it->get<int64_t>() < lo || it->get<int64_t>() > hi) throw bad();
        return it->get<int64_t>();
    }
    // 2.0 is a whole number written as a fraction; 1.5, 1e308 and NaN are not taken.
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // 1.5 differs from its floor and NaN equals nothing, itself included, so both fail the
        // first test; 1e308 is its own floor but lies above the limit.
        if (d == std::floor(d) && d >= double(lo) && d <= double(hi)) return int64_t(d);
    }
    throw bad();
}

namespace {

// A byte given as a number or as hexadecimal text; -1 when not given.
int byte_setting(const json& a, const char* name) {
    const auto it = a.find(name);
    if (it == a.end() || it->is_null()) return -1;
    // A JSON number is taken as decimal while text is read as hexadecimal: 10 means 10, but "10"
    // means 16.
    if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() <= 255) return int(it->get<int64_t>());
    if (it->is_string()) {
        std::string s = it->get<std::string>();
        // "$FF", "0xFF" and "FF" all give 255. A lone "$" leaves an empty string, and "0x" is too
        // short to lose its prefix and fails on the x, so both are refused below.
        if (!s.empty() && s[0] == '$') s.erase(0, 1);
        else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
        // At most two digits get through, so stoul can neither overflow nor return more than 255.
        if (!s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            return int(std::stoul(s, nullptr, 16));
    }
    throw RequestError{std::string(name) + " must be a byte: 0 to 255, or hexadecimal text such as \"FF\""};
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// own_clock_ must be declared before pacer_, which dereferences it when no clock is passed in, and
// host_, machine_ and debugger_ must follow in that order because each is built on the one before.
Server::Server(Writer write, platform::Clock* clock)
    : write_(std::move(write)),
      own_clock_(clock ? nullptr : std::make_unique<platform::SystemClock>()),
      pacer_(clock ? *clock : *own_clock_),
      host_(std::make_unique<ServerHost>(*this)), machine_(*host_), debugger_(machine_) {
    // The host can learn of the debugger only now, as the debugger needs the machine and the
    // machine needs the host.
    host_->debugger = &debugger_;
    debugger_.data = &data_points_;
    // The callback keeps this pointer, and the host holds a reference to the server, so a Server
    // must stay at one address for its whole life.
    debugger_.breakpoint_holds = [this] { return breakpoint_holds(); };
    // This is the setting until a launch; launch_from() then sets it from "interruptMessages".
    machine_.disable_interrupt_screens = true;
}

// Defined here because ServerHost is complete only in this file, and destroying the pointer to it
// needs the whole type.
Server::~Server() = default;

// A new request needs an entry here and a handler that takes the arguments object and returns the
// response body, null for none, or throws RequestError to fail. The table is built at the first
// call and shared by all servers.
const std::map<std::string, Server::Handler, std::less<>>& Server::handlers() {
    static const std::map<std::string, Handler, std::less<>> table = {
        {"initialize", &Server::initialize},
        {"launch", &Server::launch},
        {"configurationDone", &Server::configuration_done},
        {"disconnect", &Server::disconnect},
        {"terminate", &Server::terminate},
        {"restart", &Server::restart},
        {"threads", &Server::threads},
        {"continue", &Server::continue_},
        {"next", &Server::next},
        {"stepIn", &Server::step_in},
        {"stepOut", &Server::step_out},
        {"stepBack", &Server::step_back},
        {"reverseContinue", &Server::reverse_continue},
        {"pause", &Server::pause},
        {"setBreakpoints", &Server::set_breakpoints},
        {"setInstructionBreakpoints", &Server::set_instruction_breakpoints},
        {"setFunctionBreakpoints", &Server::set_function_breakpoints},
        {"setDataBreakpoints", &Server::set_data_breakpoints},
        {"setExceptionBreakpoints", &Server::set_exception_breakpoints},
        {"dataBreakpointInfo", &Server::data_breakpoint_info},
        {"stackTrace", &Server::stack_trace},
        {"scopes", &Server::scopes},
        {"variables", &Server::variables},
        {"setVariable", &Server::set_variable},
        {"evaluate", &Server::evaluate},
        {"readMemory", &Server::read_memory},
        {"writeMemory", &Server::write_memory},
        {"disassemble", &Server::disassemble},
        {"loadedSources", &Server::loaded_sources},
    };
    return table;
}

void Server::receive(std::string_view bytes) {
    reader_.feed(bytes);
    // One read may hold several messages, so the loop goes on until the reader has no whole one
    // left. After a disconnect it ends at once and whatever is still buffered stays unread.
    while (!finished_) {
        std::optional<Incoming> in = reader_.next();
        if (!in) break;
        if (!in->error.empty()) {
            // No request to answer by its number: the error goes back as a response to none.
            send({{"type", "response"}, {"request_seq", 0}, {"command", ""}, {"success", false},
                  {"message", "korvu-dap cannot read " + in->error}});
            continue;
        }
        handle(in->body);
    }
    flush_output();
}

void Server::handle(const json& message) {
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string() || *type != "request") {
        // Responses and events from the client are dropped without an answer; any other message
        // that is no request gets an error.
        if (type != message.end() && type->is_string() && (*type == "response" || *type == "event")) return;
        send({{"type", "response"}, {"request_seq", 0}, {"command", ""}, {"success", false},
              {"message", "a message that is no request (its \"type\" must be \"request\")"}});
        return;
    }
    const auto command = message.find("command");
    const auto seq = message.find("seq");
    if (command == message.end() || !command->is_string() || seq == message.end() || !seq->is_number_integer()) {
        // A usable number or name is echoed even though the request is refused, so the client can
        // still match the error to what it sent; otherwise 0 and "" stand in.
        send({{"type", "response"}, {"request_seq", seq != message.end() && seq->is_number_integer() ? *seq : json(0)},
              {"command", command != message.end() && command->is_string() ? *command : json("")},
              {"success", false}, {"message", "a request needs a \"command\" string and a \"seq\" number"}});
        return;
    }
    const auto handler = handlers().find(command->get<std::string>());
    if (handler == handlers().end()) {
        respond(message, false, json(), "korvu-dap does not know the request " + command->get<std::string>());
        return;
    }
    // Missing and null arguments both become an empty object, so handlers can look up names
    // without checking for either.
    json arguments = message.value("arguments", json::object());
    if (arguments.is_null()) arguments = json::object();
    try {
        if (!arguments.is_object()) throw RequestError{"the arguments must be an object"};
        json body = (this->*(handler->second))(arguments);
        respond(message, true, std::move(body));
    } catch (const RequestError& e) {
        respond(message, false, json(), e.message);
    } catch (const json::exception& e) {
        respond(message, false, json(), std::string("bad arguments: ") + e.what());
    }
    // What a request set going is reported after its response.
    if (command->get<std::string>() == "launch" && launched_ && !started_) event("initialized");
    // This flag and those below are cleared before they are acted on, so each request's effect
    // happens once.
    if (started_pending_) {
        started_pending_ = false;
        begin();
    }
    if (stop_after_) {
        const debug::Stop reason = *stop_after_;
        stop_after_.reset();
        stopped(reason);
    }
    if (run_after_) {
        const debug::Goal goal = *run_after_;
        run_after_.reset();
        go(goal);
    }
    if (after_terminate_) {
        after_terminate_ = false;
        event("terminated");
    }
}

void Server::send(json message) {
    // Responses and events share one counter, so numbers rise in the order in which messages are
    // written.
    message["seq"] = seq_++;
    write_(frame(message));
}

// The request must have passed the checks in handle(), which make sure of its "seq" and "command".
// A null body leaves the "body" field out altogether.
void Server::respond(const json& request, bool success, json body, const std::string& message) {
    json r = {{"type", "response"}, {"request_seq", request.value("seq", 0)}, {"command", request.value("command", "")},
              {"success", success}};
    if (!success) {
        r["message"] = message;
        r["body"] = {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}};
    } else if (!body.is_null()) {
        r["body"] = std::move(body);
    }
    flush_output();  // what the request printed comes first
    send(std::move(r));
}

void Server::event(const std::string& name, json body) {
    send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void Server::console(std::string_view text) { console_ += text; }

// Serial text goes out ahead of console text, whichever was written first. An empty buffer sends
// no event.
void Server::flush_output() {
    if (!sci_out_.empty()) {
        event("output", {{"category", "stdout"}, {"output", latin1_to_utf8(sci_out_)}});
        sci_out_.clear();
    }
    if (!console_.empty()) {
        event("output", {{"category", "console"}, {"output", latin1_to_utf8(console_)}});
        console_.clear();
    }
}

void Server::require_program() const {
    if (!launched_) throw RequestError{"no program is loaded: launch one first"};
}

// --- the session ---------------------------------------------------------------------------

json Server::initialize(const json&) {
    // Clients offer a feature only if it is claimed here, so a claim has to go with its entry in
    // handlers(). supportsStepBack covers both stepBack and reverseContinue.
    return {
        {"supportsConfigurationDoneRequest", true},
        {"supportsFunctionBreakpoints", true},
        {"supportsInstructionBreakpoints", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsDataBreakpoints", true},
        {"supportsStepBack", true},
        {"supportsSetVariable", true},
        {"supportsRestartRequest", true},
        {"supportsTerminateRequest", true},
        {"supportsEvaluateForHovers", true},
        {"supportsReadMemoryRequest", true},
        {"supportsWriteMemoryRequest", true},
        {"supportsDisassembleRequest", true},
        {"supportsLoadedSourcesRequest", true},
        {"supportsSteppingGranularity", true},
        {"supportsExceptionInfoRequest", false},
        {"exceptionBreakpointFilters", json::array()},
    };
}

// Editors send it at every launch (Emacs dap-mode); there are no exception filters to set.
json Server::set_exception_breakpoints(const json& a) {
    json out = json::array();
    // The reply holds one unverified entry for each filter asked for, and an empty list if there
    // are none.
    if (const auto filters = a.find("filters"); filters != a.end() && filters->is_array())
        for (std::size_t i = 0; i < filters->size(); ++i)
            out.push_back({{"verified", false}, {"message", "korvu-dap has no exception filters"}});
    return {{"breakpoints", out}};
}

// Serves both launch and restart. It reads and checks the settings, loads the program, and then
// does what needs the loaded program, such as wiring devices and looking up watch labels. It fails
// either by returning false with a text in error or by throwing RequestError; the callers turn the
// first into the second.
bool Server::launch_from(const json& a, std::string& error) {
    debug::LaunchSettings s;
    // Absolute, so that every path reported from them is absolute, whatever the folder.
    auto absolute = [](std::string path) {
        std::error_code ec;
        // An empty path stays empty, since made absolute it would become the current folder and no
        // longer count as not given. If the folder can't be found, the path is kept as typed.
        if (!path.empty()) {
            const auto p = std::filesystem::absolute(path, ec);
            if (!ec) path = p.lexically_normal().string();
        }
        return path;
    };
    s.files.program = absolute(text(a, "program"));
    // A board: its settings first, the launch's own after them (a value given replaces the
    // board's, a map or device adds to its list).
    devices::BoardProfile board;
    if (const std::string name = text(a, "board"); !name.empty()) {
        if (!devices::load_board(name, platform::data_folders(), board, error)) {
            error = "\"board\": " + error;
            return false;
        }
        // The launch's own program wins, then the board's, then the last of the board's images.
        if (s.files.program.empty())
            s.files.program = !board.program.empty() ? board.program : board.images.empty() ? "" : board.images.back();
    }
    if (s.files.program.empty()) {
        error = "launch needs \"program\": the .s19 file (or the .asm source) to debug";
        return false;
    }
    s.files.listing = absolute(text(a, "listing"));
    s.files.source = absolute(text(a, "source"));
    s.start = text(a, "start");
    s.fill = byte_setting(a, "fill");
    if (const int config = byte_setting(a, "config"); config >= 0) s.config = uint8_t(config);
    s.exact = flag(a, "exact", false) || !board.name.empty();  // a board is a chip
    // The board's value counts only when the launch gave none; otherwise it would overwrite the
    // one set just above.
    if (board.config && byte_setting(a, "config") < 0) s.config = *board.config;
    if (board.clock) s.clock = *board.clock;
    if (board.mode) s.chip_mode = *board.mode;
    s.external = board.external;
    s.images = board.images;
    s.oc5_xirq = board.oc5_xirq;
    s.pins = board.pins;
    std::vector<std::string> wired = board.devices;
    if (const auto list = a.find("device"); list != a.end() && !list->is_null()) {
        if (!list->is_array()) {
            error = "\"device\" is a list of devices such as \"lcd16x2@C000\"";
            return false;
        }
        std::error_code ec;
        const std::string here = std::filesystem::current_path(ec).string();
        // Devices are tried out before anything is loaded, so a bad one is refused while the
        // former program is still in place.
        devices::DeviceTrial trial(board.devices);  // after the board's, as they will be wired
        for (const json& item : *list) {
            std::string checked, why;
            if (!item.is_string() || !trial.attach(item.get<std::string>(), ec ? "" : here, checked, why)) {
                error = "\"device\": " + (item.is_string() ? item.get<std::string>() + ": " + why : std::string("not a string"));
                return false;
            }
            wired.push_back(checked);
        }
        s.exact = s.exact || !list->empty();  // wired to the chip's pins and bus
    }
    double speed = 0.0;
    if (const auto v = a.find("speed"); v != a.end() && !v->is_null()) {
        // A number is stored and range-checked in one go, so 0.5 passes and 0 is refused; text is
        // left to parse_speed(). Without the setting, speed stays 0.0.
        const bool ok = v->is_number() ? (speed = v->get<double>()) > 0.0 && speed <= platform::max_speed
                        : v->is_string() && platform::parse_speed(v->get<std::string>().c_str(), speed);
        if (!ok) {
            error = "\"speed\" is \"max\" or a number above 0 and at most 1000 (1: the E-clock in real time), not " +
                    v->dump();
            return false;
        }
    }
    if (const std::string mode = text(a, "mode"); !mode.empty()) {
        if (!parse_chip_mode(mode, s.chip_mode)) {
            error = "\"mode\" is single, expanded, bootstrap or test, not " + mode;
            return false;
        }
        // The mode also replaces the board's, which was put into s.chip_mode earlier.
        s.exact = true;  // the modes are the chip's
    }
    if (const auto map = a.find("map"); map != a.end() && !map->is_null()) {
        if (!map->is_array()) {
            error = "\"map\" is a list of ranges such as \"E000-FFFF=rom:FILE\"";
            return false;
        }
        for (const json& item : *map) {
            ExternalRange r;
            std::string why;
            if (!item.is_string() || !parse_external_range(item.get<std::string>(), r, why)) {
                error = "\"map\": " + (item.is_string() ? item.get<std::string>() + ": " + why : std::string("not a string"));
                return false;
            }
            s.external.push_back(r);
        }
    }
    const std::string sci_in = text(a, "sciIn");
    std::string input;
    if (!sci_in.empty()) {
        std::string why;  // a device would never end
        if (platform::read_bounded(sci_in, input, why) != platform::WholeRead::ok) {
            error = "cannot read the serial input file " + sci_in + ": " + why;
            return false;
        }
    }
    std::vector<uint16_t> watch;
    // Null and an empty list count as no arguments; anything else is refused.
    if (const auto w = a.find("args"); w != a.end() && !w->is_null() && !(w->is_array() && w->empty()))
        throw RequestError{"a 68HC11 program takes no \"args\""};
    wiring_.reset();  // the devices of the launch before
    const bool loaded = debug::launch(debugger_, s, error);
    // Reported before the result is looked at, so that the messages of an assembly that failed
    // reach the client too.
    report_assembly();
    if (!loaded) return false;
    if (!wired.empty()) {
        // The devices that passed the trial are now attached to the real machine, the board's
        // first and then the launch's, in the order they were tried.
        wiring_ = std::make_unique<Wiring>(machine_);
        for (const std::string& d : wired) {
            devices::DeviceOption o;
            if (!devices::parse_device_option(d, o, error) || !devices::attach_device(o, *wiring_, error)) {
                error = "\"device\": " + d + ": " + error;
                return false;
            }
        }
    }
    arm_data_breakpoints();
    history_.start(machine_);
    if (const auto w = a.find("watch"); w != a.end() && !w->is_null()) {
        if (!w->is_array()) throw RequestError{"watch must be a list of addresses or labels"};
        for (const json& item : *w) {
            // Labels can be looked up only once the program is loaded. The addresses gather in a
            // local list, so a bad entry leaves watch_ as it was.
            const std::optional<uint16_t> at =
                item.is_string() ? debug::address_of(debugger_.program, item.get<std::string>()) : std::nullopt;
            if (!at) throw RequestError{"watch: " + item.dump() + " is no address or label of the program"};
            watch.push_back(*at);
        }
    }
    speed_ = speed;
    debugger_.stop_on_wai = flag(a, "stopOnWai", true);
    machine_.disable_interrupt_screens = !flag(a, "interruptMessages", false);
    stop_on_entry_ = flag(a, "stopOnEntry", false);
    watch_ = std::move(watch);
    sci_in_.assign(input.begin(), input.end());
    sci_out_.clear();
    const debug::Program& p = debugger_.program;
    // The pieces join up in the console buffer into one line, which goes out ahead of the launch
    // response.
    console(format("korvu-dap: %s loaded, pc $%04X", p.program_path().c_str(), machine_.pc));
    if (p.has_listing())
        console(format(", %zu listing lines, %zu labels, source %s", p.listing().size(), p.labels().all().size(),
                       p.source_path().c_str()));
    else
        console(", no listing: stepping by instruction");
    console("\n");
    return true;
}

void Server::report_assembly() {
    for (const assembler::Diagnostic& d : debugger_.program.assembly_diagnostics()) {
        json body = {{"category", "stderr"}, {"output", latin1_to_utf8(d.format() + "\n")}};
        // A diagnostic without a line number is sent as plain text, as there is no place to link
        // it to.
        if (d.line > 0) {
            body["source"] = {{"name", std::filesystem::path(d.file).filename().string()}, {"path", d.file}};
            body["line"] = d.line;
            body["column"] = d.column;
        }
        event("output", std::move(body));
    }
}

json Server::launch(const json& a) {
    std::string error;
    if (!launch_from(a, error)) throw RequestError{error};
    // Kept only after success, so a restart without arguments repeats the last launch that loaded.
    launch_args_ = a;
    launched_ = true;
    apply_breakpoints();
    // launch and configurationDone may come in either order; whichever comes second sets the start
    // going.
    if (configured_) started_pending_ = true;
    return json();
}

json Server::configuration_done(const json&) {
    configured_ = true;
    // Once the program has started, by a continue or step for example, a late configurationDone
    // must not start it again.
    if (launched_ && !started_) started_pending_ = true;
    return json();
}

void Server::begin() {
    started_ = true;
    if (stop_on_entry_)
        stopped(debug::Stop::entry);
    else
        go(debug::Goal::run);
}

json Server::restart(const json& a) {
    require_program();
    // The request's own "arguments" replace the former launch's as a whole; the two are not
    // merged.
    json args = a.contains("arguments") && a["arguments"].is_object() ? a["arguments"] : launch_args_;
    std::string error;
    if (!launch_from(args, error)) throw RequestError{error};
    launch_args_ = args;
    // Addresses may have moved in the reloaded program, so breakpoints are resolved anew and the
    // client is told where each now stands.
    for (const json& b : resolve_source_breakpoints()) event("breakpoint", {{"reason", "changed"}, {"breakpoint", b}});
    for (const json& b : resolve_function_breakpoints()) event("breakpoint", {{"reason", "changed"}, {"breakpoint", b}});
    for (const json& b : resolve_instruction_breakpoints()) event("breakpoint", {{"reason", "changed"}, {"breakpoint", b}});
    apply_breakpoints();
    started_pending_ = true;
    return json();
}

json Server::disconnect(const json&) {
    // The response to this request is still sent, as receive() looks at the flag only before the
    // next message.
    finished_ = true;
    return json();
}

json Server::terminate(const json&) {
    started_ = false;
    after_terminate_ = true;
    return json();
}

// The machine is shown as a single thread, whose id must match the "threadId" in stopped().
json Server::threads(const json&) { return {{"threads", json::array({{{"id", 1}, {"name", "68HC11"}}})}}; }

// --- runs ----------------------------------------------------------------------------------

void Server::go(debug::Goal goal) {
    debugger_.start(goal);
    pacer_.set(speed_, double(machine_.clock_freq) * 1e6);
    pacer_.start(machine_.cycles);
    // The first slice runs at once, so a short step is often reported without another call from
    // outside.
    work();
}

// 0 has two meanings: a slice is due, or nothing is running.
int64_t Server::wait_ms() { return debugger_.running() ? pacer_.wait_ms(machine_.cycles) : 0; }

void Server::work() {
    if (!debugger_.running() || wait_ms() > 0) return;
    const uint64_t before = debugger_.steps();
    // The limit holds for this one advance() and is lifted right after, so it can't cut short a
    // later call made outside work().
    debugger_.slice_end = pacer_.slice_end(machine_.cycles);
    const debug::Stop r = debugger_.advance(slice_steps);
    debugger_.slice_end = INT64_MAX;
    // The history gets the number of steps in this slice: with 1000 before and 1600 after, it is
    // told 600.
    history_.stepped(machine_, debugger_.steps() - before);
    flush_output();
    // Stop::none means only that the slice is used up; the run is still on and work() must be
    // called again.
    if (r != debug::Stop::none) stopped(r);
}

void Server::stopped(debug::Stop reason) {
    using debug::Stop;
    // Text printed before the stop has to reach the client before the stop itself.
    flush_output();
    const Machine& m = machine_;
    if (reason == Stop::exit) {
        event("exited", {{"exitCode", 1}});
        event("terminated");
        return;
    }
    std::string why, description;
    switch (reason) {
        case Stop::entry: why = "entry", description = "Stopped at the start"; break;
        case Stop::breakpoint:
            why = breakpoint_kind(m.pc), description = format("Breakpoint at $%04X", m.pc);
            break;
        case Stop::step: why = "step", description = "Stepped"; break;
        case Stop::pause: why = "pause", description = "Paused"; break;
        case Stop::wai: why = "pause", description = format("WAI at $%04X: waiting for an interrupt", m.qq); break;
        case Stop::unknown_opcode:
            why = "exception", description = format("Unknown opcode $%02X at $%04X", m.text.opcode, m.qq);
            break;
        case Stop::limit: why = "pause", description = "The run's limit was reached"; break;
        case Stop::data: {
            why = "data breakpoint";
            // With Stop::data the debugger must hold a hit, as it is used here and again below.
            const debug::DataHit& hit = *debugger_.data_hit();
            const debug::DataBreakpoint& b = hit.breakpoint;
            description = b.condition == debug::DataCondition::written ? format("$%04X written (%02X)", b.address, hit.after)
                          : b.condition == debug::DataCondition::changed
                              ? format("$%04X changed from %02X to %02X", b.address, hit.before, hit.after)
                              : format("$%04X equals %02X", b.address, hit.after);
            break;
        }
        default: why = "pause", description = "Stopped"; break;
    }
    json body = {{"reason", why}, {"description", description}, {"threadId", 1}, {"allThreadsStopped", true}};
    if (reason != Stop::step && reason != Stop::pause && reason != Stop::entry) body["text"] = description;
    if (reason == Stop::breakpoint)
        if (const auto ids = hit_ids_.find(m.pc); ids != hit_ids_.end()) body["hitBreakpointIds"] = ids->second;
    // data_bps_ and data_ids_ run in parallel, so an index in one serves the other. The first
    // equal breakpoint gives the id.
    if (reason == Stop::data)
        for (std::size_t i = 0; i < data_bps_.size(); ++i)
            if (data_bps_[i] == debugger_.data_hit()->breakpoint) {
                body["hitBreakpointIds"] = {data_ids_[i]};
                break;
            }
    event("stopped", std::move(body));
}

json Server::continue_(const json&) {
    require_program();
    started_ = true;
    // Only noted here. handle() starts the run after the response, or a stop could be reported
    // before the client knew the program was running.
    run_after_ = debug::Goal::run;
    return {{"allThreadsContinued", true}};
}

json Server::next(const json& a) {
    require_program();
    started_ = true;
    // "instruction" steps over a single instruction; any other granularity, or none, steps by
    // source line.
    run_after_ = a.value("granularity", "") == "instruction" ? debug::Goal::over : debug::Goal::line;
    return json();
}

json Server::step_in(const json& a) {
    require_program();
    started_ = true;
    run_after_ = a.value("granularity", "") == "instruction" ? debug::Goal::instruction : debug::Goal::line_into;
    return json();
}

json Server::step_out(const json&) {
    require_program();
    started_ = true;
    run_after_ = debug::Goal::out;
    return json();
}

void Server::require_stopped() const {
    require_program();
    if (debugger_.running()) throw RequestError{"the program is running: pause it first"};
}

void Server::after_history_move() {
    debugger_.call_chain();  // frames the stack pointer has left go
}

json Server::step_back(const json& a) {
    require_stopped();
    Machine& m = machine_;
    // At the oldest step there is nothing to undo, so the request fails instead of reporting a
    // stop that moved nowhere.
    if (history_.now() <= history_.oldest()) throw RequestError{"the history holds no step before this one"};
    const bool by_instruction = a.value("granularity", "") == "instruction";
    // Back over the last instruction executed; by line, back to the last one that has a source
    // line (a few hundred steps at most).
    for (int back = 0; back < 256 && history_.now() > history_.oldest(); ++back) {
        // Looked up before moving, since it concerns the instruction about to be undone. If the
        // last two executed have no source line and the third has, three steps are undone and the
        // loop ends.
        const bool has_line = debugger_.program.line_of(m.qq) != 0;
        if (!history_.go_to(m, history_.now() - 1)) break;
        if (by_instruction || has_line) break;
    }
    after_history_move();
    stop_after_ = debug::Stop::step;
    return json();
}

json Server::reverse_continue(const json&) {
    require_stopped();
    const std::optional<uint64_t> at =
        history_.last_stop_before([this](uint16_t pc) { return debugger_.breakpoint_at(pc); });
    // Without a breakpoint further back, it goes to the oldest step held and reports that as an
    // entry stop.
    history_.go_to(machine_, at.value_or(history_.oldest()));
    after_history_move();
    stop_after_ = at ? debug::Stop::breakpoint : debug::Stop::entry;
    return json();
}

json Server::pause(const json&) {
    require_program();
    // No stop is announced here, as work() reports it when advance() returns. Pausing a stopped
    // program succeeds and does nothing.
    if (debugger_.running()) debugger_.pause();
    return json();
}

// REPL text for the serial receiver: \r \n \t \\ and \xHH stand for their bytes; a carriage
// return ends it, as the Enter key of a terminal would.
void Server::send_sci(std::string_view typed) {
    // -1 marks a character that is no hexadecimal digit; the check also keeps stoi from throwing.
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) ? std::stoi(std::string(1, c), nullptr, 16) : -1; };
    for (std::size_t i = 0; i < typed.size(); ++i) {
        char c = typed[i];
        // A backslash at the very end has nothing to escape and is sent as itself.
        if (c == '\\' && i + 1 < typed.size()) {
            const char e = typed[++i];
            if (e == 'r') c = '\r';
            else if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else if (e == 'x' && i + 2 < typed.size() && hex(typed[i + 1]) >= 0 && hex(typed[i + 2]) >= 0) {
                // \x41 gives 4 << 4 | 1, the byte $41. With fewer than two digits, as in \x4, the
                // x loses its meaning and "x4" is sent.
                c = char(hex(typed[i + 1]) << 4 | hex(typed[i + 2]));
                i += 2;
            } else c = e;
        }
        sci_in_.push_back(uint8_t(c));
    }
    sci_in_.push_back('\r');
}

json Server::loaded_sources(const json&) {
    json sources = json::array();
    // Before a launch, or for a program without a source, the list is empty and the request still
    // succeeds.
    if (launched_ && !debugger_.program.source_path().empty()) sources.push_back(source_json());
    return {{"sources", sources}};
}

}  // namespace korvu::dap
