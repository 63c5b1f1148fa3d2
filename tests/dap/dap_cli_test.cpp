// korvu-dap from the outside: the framing of its messages, every request, the events and the
// error responses, by running the built binary on the test and example programs.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/dap/dap_client.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

// The expected addresses and line numbers below are those of calls: _start $E000, done $E00B,
// outer $E00D, inner $E014, count $E016. Code or lines added to it shift them, so calls.s,
// calls.s19 and the checks have to change together. The paths start from the source root, so the
// tests do not depend on the folder they run in.
const std::string calls = (fs::path(KORVU_SOURCE_DIR) / "tests/debug/data/calls.s19").string();
const std::string calls_source = (fs::path(KORVU_SOURCE_DIR) / "tests/debug/data/calls.s").string();
const std::string hello = (fs::path(KORVU_SOURCE_DIR) / "examples/hello.s19").string();
const std::string echo = (fs::path(KORVU_SOURCE_DIR) / "examples/echo.s19").string();

// Encodes independently of the adapter, so that the memory requests are checked against a second
// encoder. Three bytes make 24 bits, cut into four groups of six. A short last group is filled
// with zero bits and '=' : $4C $39 gives 19, 3, 36 and one pad, "TDk=". A caller passing a plain
// literal cannot include a zero byte, as the conversion to std::string ends there.
std::string base64(const std::string& bytes) {
    static const char* d = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed: a byte from $80 up would
        // otherwise widen with ones above it and spoil the other two bytes of the group.
        unsigned n = unsigned(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= unsigned(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        out += d[n >> 18 & 63];
        out += d[n >> 12 & 63];
        // The third character holds bits of the second byte and the fourth those of the third, so
        // each becomes '=' when its byte is not there.
        out += i + 1 < bytes.size() ? d[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? d[n & 63] : '=';
    }
    return out;
}

// Starts a session on `program`: initialize, launch, the initialized event; the caller sets
// breakpoints and sends configurationDone.
json start(DapClient& c, json launch) {
    // Returns the initialize response, from which callers check the announced capabilities. The
    // launch has to succeed here; tests of a refused launch send initialize and launch themselves.
    json init = c.request("initialize", {{"adapterID", "korvu"}, {"linesStartAt1", true}});
    EXPECT_TRUE(init["success"].get<bool>());
    json r = c.request("launch", launch);
    EXPECT_TRUE(r["success"].get<bool>()) << r.dump();
    c.event("initialized");
    return init;
}

// The reader may rely neither on one read giving one message nor on a message arriving whole. Both
// extremes are covered: a message spread over many writes, and several messages in one.
TEST(Dap, AMessageInPiecesAndMessagesBackToBackAreEachAnswered) {
    DapClient c;
    // One request a byte at a time.
    const std::string one = DapClient::frame(c.request_message("threads"));
    for (char ch : one) c.write_raw(std::string(1, ch));
    // The literal 1 is the number of the client's first request; later requests are matched by the
    // "seq" of their own message.
    json r = c.response_to(1);
    EXPECT_TRUE(r["success"].get<bool>());
    EXPECT_EQ(r["body"]["threads"][0]["id"], 1);
    // Three in one write, one with a header field of its own before the length.
    const json a = c.request_message("threads"), b = c.request_message("initialize"), d = c.request_message("threads");
    const std::string body = b.dump();
    // The length field comes second in this header, so the reader has to go through all the
    // header's fields and not just look at the first line.
    c.write_raw(DapClient::frame(a) + "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body + DapClient::frame(d));
    EXPECT_TRUE(c.response_to(a["seq"])["success"].get<bool>());
    EXPECT_TRUE(c.response_to(b["seq"])["body"]["supportsConfigurationDoneRequest"].get<bool>());
    EXPECT_TRUE(c.response_to(d["seq"])["success"].get<bool>());
    // Closing the input is a normal way to end a session, even without a disconnect request, so
    // the exit status is 0.
    EXPECT_EQ(c.close_and_wait(), 0);  // the end of the input ends it
}

// A message that cannot be read as a request has no usable "seq" to answer to, so its error
// response carries request number 0. The cases share one client: each also shows that the server
// recovered from the one before.
TEST(Dap, MalformedMessagesGetErrorResponsesAndTheServerGoesOn) {
    DapClient c;
    // `bytes` goes out as it stands, and `says` is a part of the expected message. An empty `says`
    // means that no answer is due. The misspelled header name in the first case is intended.
    struct Case {
        std::string bytes, says;
    } cases[] = {
        {"Content-Lenght: 2\r\n\r\n{}", "without Content-Length"},
        {"Content-Length: twelve\r\n\r\n", "no number"},
        {"Content-Length: 5\r\n\r\n{bad}", "no JSON"},
        {"Content-Length: 7\r\n\r\n[1,2,3]", "no JSON object"},
        {DapClient::frame({{"seq", 40}, {"type", "event"}, {"event", "x"}}), ""},  // ignored
        {DapClient::frame({{"seq", 41}, {"type", "nonsense"}}), "no request"},
        {DapClient::frame({{"type", "request"}, {"command", "threads"}}), "\"seq\""},
    };
    for (const Case& k : cases) {
        c.write_raw(k.bytes);
        // Waiting for an answer to the ignored event would find none. The next case follows
        // directly and has to get its own error.
        if (k.says.empty()) continue;
        json r = c.response_to(0);
        EXPECT_FALSE(r["success"].get<bool>()) << k.bytes;
        EXPECT_NE(r["message"].get<std::string>().find(k.says), std::string::npos) << k.bytes << " " << r.dump();
    }
    // Bytes that are no header before a message: one error, then the message is read.
    const json after_noise = c.request_message("threads");
    c.write_raw("noise before the header " + DapClient::frame(after_noise));
    // Number 0 answers the noise and the request's own number answers the request: both responses
    // are due from the one write.
    EXPECT_NE(c.response_to(0)["message"].get<std::string>().find("no message header"), std::string::npos);
    EXPECT_TRUE(c.response_to(after_noise["seq"])["success"].get<bool>());
    // A well-formed request with an unknown command is different from a framing error: the
    // response carries the request's number and command, and gives the same text in "message" and
    // in the body's error format.
    json r = c.request("flyToTheMoon");
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_EQ(r["command"], "flyToTheMoon");
    EXPECT_EQ(r["message"], "korvu-dap does not know the request flyToTheMoon");
    EXPECT_EQ(r["body"]["error"]["format"], r["message"]);
    // Each of these launches fails at another point: no program named, a file that is not there, a
    // bad fill value, a start label that does not exist. The message has to name the offending
    // field or value.
    r = c.request("launch", {{"stopOnEntry", true}});
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_NE(r["message"].get<std::string>().find("\"program\""), std::string::npos);
    r = c.request("launch", {{"program", "/no/such/file.s19"}});
    EXPECT_NE(r["message"].get<std::string>().find("/no/such/file.s19"), std::string::npos);
    r = c.request("launch", {{"program", calls}, {"fill", "XYZ"}});
    EXPECT_NE(r["message"].get<std::string>().find("fill"), std::string::npos);
    r = c.request("launch", {{"program", calls}, {"start", "nowhere"}});
    EXPECT_NE(r["message"].get<std::string>().find("nowhere"), std::string::npos);
    // The launches above named a real program in two cases and still failed, so this also shows
    // that a refused launch leaves no program loaded.
    r = c.request("stackTrace", {{"threadId", 1}});
    EXPECT_NE(r["message"].get<std::string>().find("no program"), std::string::npos);
    // A value of the wrong JSON type is refused like any other bad argument and does not end the
    // server.
    r = c.request("variables", {{"variablesReference", "one"}});
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_TRUE(c.request("threads")["success"].get<bool>());  // still there
}

// Each fault of the framing is answered once, and every well-formed request after it is
// answered too: the reader picks up again at the next "Content-Length:" wherever it stands.
TEST(Dap, AFramingFaultCostsNoWellFormedRequestItsAnswer) {
    DapClient c;
    auto body_of = [](const json& m) { return m.dump(); };
    // Valid JSON with a valid request around it; only the depth is wrong. A parser that calls
    // itself for each level could run out of stack here, so the limit has to apply while reading.
    // The error goes to number 0 although the text holds "seq":1.
    const std::string deep = "{\"seq\":1,\"type\":\"request\",\"command\":\"threads\",\"arguments\":{\"a\":" +
                             std::string(100000, '[') + std::string(100000, ']') + "}}";
    // `bytes` is a function because the fault and the good request have to go out in one write:
    // the reader must find the start of `next` in what it has already taken in.
    struct Case {
        std::string name;
        std::function<std::string(const std::string& next)> bytes;  // the fault, then `next`
        std::string says;
    };
    const Case cases[] = {
        {"a header without its blank line",
         [&](const std::string& next) {
             // This inner request is lost with its header and gets no answer of its own. Without
             // the blank line the reader cannot tell where the body begins, so it has to look for
             // the next header.
             const std::string b = body_of(c.request_message("threads"));
             return "Content-Length: " + std::to_string(b.size()) + "\r\n" + b + next;
         },
         "not ended by a blank line"},
        {"junk before the header on its line",
         [](const std::string& next) { return "junk" + next; }, "a header without Content-Length"},
        {"junk with a colon before the header", [](const std::string& next) { return "x: y z" + next; },
         "a header without Content-Length"},
        {"a length of eleven digits",
         [](const std::string& next) { return "Content-Length: 99999999999\r\n\r\n{}" + next; }, "too large"},
        {"a length over the limit", [](const std::string& next) { return "Content-Length: 2000000000\r\n\r\n{}" + next; },
         "too large"},
        // Nested 100,000 deep, on standard input (the port takes the same reader).
        {"arrays nested 100,000 deep",
         [&](const std::string& next) { return "Content-Length: " + std::to_string(deep.size()) + "\r\n\r\n" + deep + next; },
         "nested deeper than 256 levels"},
        {"objects nested 100,000 deep",
         [&](const std::string& next) {
             // Objects take another path through a parser than arrays do. The 100,000 opened here
             // and the request's own object need 100,001 closing braces after the innermost value.
             std::string d = "{\"seq\":1,\"type\":\"request\",\"command\":\"threads\",\"arguments\":";
             for (int i = 0; i < 100000; ++i) d += "{\"a\":";
             d += "1" + std::string(100001, '}');
             return "Content-Length: " + std::to_string(d.size()) + "\r\n\r\n" + d + next;
         },
         "nested deeper than 256 levels"},
    };
    // Two answers are due for each case, the error under number 0 and the one to `next`. The
    // client is shared, so bytes left over from one case would show up in a later one.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const json next = c.request_message("threads");
        c.write_raw(k.bytes(DapClient::frame(next)));
        json error = c.response_to(0);
        EXPECT_FALSE(error["success"].get<bool>());
        EXPECT_NE(error["message"].get<std::string>().find(k.says), std::string::npos) << error.dump();
        EXPECT_TRUE(c.response_to(next["seq"])["success"].get<bool>());
    }
    // Nesting the protocol has use for is read.
    json r = c.request("evaluate", {{"expression", "x"}, {"deep", json::parse(std::string(200, '[') + std::string(200, ']'))}});
    // With 200 arrays inside "deep", the arguments and the request, the depth is 202, under the
    // limit of 256. No program is loaded, so evaluate still fails, but its message must not be
    // about nesting.
    EXPECT_NE(r.value("message", ""), "") << "answered on its own merits";
    EXPECT_EQ(r["message"].get<std::string>().find("nested"), std::string::npos) << r.dump();
    EXPECT_EQ(c.close_and_wait(), 0);
}

// A number the request cannot take is named with what is wrong with it and the value given; a
// fraction is no count, and a reference beyond the int range is not read as another one.
TEST(Dap, NumbersOutOfTheirRangeAreRefusedWithTheValue) {
    // A program is launched first so that the requests are refused for their numbers and not for
    // the lack of a program.
    DapClient c;
    start(c, {{"program", calls}, {"stopOnEntry", true}});
    struct Case {
        // `says` is matched as a part of the message, so some cases give the whole range and
        // others just the value. Several values would turn into valid ones if converted without a
        // check: 1.25 cut to 1 is the registers' reference, and the low 32 bits of 2^62 are 0.
        std::string command;
        json arguments;
        std::string says;
    };
    const Case cases[] = {
        {"readMemory", json::parse(R"({"memoryReference":"0xE000","count":1e308})"),
         "count must be a whole number from 0 to 4294967295, not 1e+308"},
        {"readMemory", {{"memoryReference", "0xE000"}, {"count", 1.5}}, "count must be a whole number from 0 to 4294967295, not 1.5"},
        {"readMemory", {{"memoryReference", "0xE000"}, {"count", -1}}, "not -1"},
        {"readMemory", {{"memoryReference", "0xE000"}, {"count", "8"}}, "not \"8\""},
        {"readMemory", {{"memoryReference", "0xE000"}}, "count is missing"},
        {"readMemory", {{"memoryReference", "0xE000"}, {"count", 4}, {"offset", 0.5}}, "offset must be a whole number"},
        {"variables", {{"variablesReference", int64_t(1) << 62}},
         "variablesReference must be a whole number from 0 to 2147483647, not 4611686018427387904"},
        {"variables", {{"variablesReference", 1.25}}, "not 1.25"},
        {"disassemble", {{"memoryReference", "0xE000"}, {"instructionCount", 70000}}, "instructionCount must be a whole number from 0 to 65536, not 70000"},
        {"disassemble", {{"memoryReference", "0xE000"}, {"instructionCount", 4}, {"instructionOffset", 1e10}}, "instructionOffset must be"},
        {"setBreakpoints", {{"source", {{"path", "calls.s"}}}, {"breakpoints", {{{"line", 2.5}}}}}, "line must be a whole number"},
    };
    for (const Case& k : cases) {
        // The command and its arguments in the trace tell the cases apart when one fails, as they
        // share the checks.
        SCOPED_TRACE(k.command + " " + k.arguments.dump());
        json r = c.request(k.command, k.arguments);
        EXPECT_FALSE(r["success"].get<bool>());
        EXPECT_NE(r.value("message", "").find(k.says), std::string::npos) << r.dump();
    }
    // A whole number written as a fraction is that number.
    json r = c.request("readMemory", {{"memoryReference", "0xE000"}, {"count", 2.0}});
    ASSERT_TRUE(r["success"].get<bool>()) << r.dump();
    // Base64 gives four characters for one to three bytes; two bytes are three characters and one
    // '='.
    EXPECT_EQ(r["body"]["data"].get<std::string>().size(), 4u);  // two bytes in base64
}

// What an editor sends at every launch (Emacs dap-mode: setExceptionBreakpoints) is answered,
// and a program named relative to the adapter's folder gives absolute source paths.
TEST(Dap, ExceptionBreakpointsAreAnsweredAndPathsAreAbsolute) {
    // The working folder belongs to the whole process, so it is changed just around the start of
    // the adapter, which inherits it, and then put back for the tests that follow.
    const fs::path here = fs::current_path();
    fs::current_path(fs::path(calls).parent_path());
    DapClient c;
    fs::current_path(here);  // the adapter keeps the folder it started in
    // The bare file name can be found only from the adapter's own folder, which shows that the
    // name is resolved there.
    json init = start(c, {{"program", fs::path(calls).filename().string()}, {"stopOnEntry", true}});
    EXPECT_TRUE(init["body"]["exceptionBreakpointFilters"].is_array());
    // An empty filter list is the usual request of an editor that has no exception breakpoints
    // set, and it has to succeed.
    json r = c.request("setExceptionBreakpoints", {{"filters", json::array()}});
    EXPECT_TRUE(r["success"].get<bool>()) << r.dump();
    // A filter the adapter does not have is no error of the request: it succeeds and reports that
    // entry as not verified, so the editor goes on with its launch.
    r = c.request("setExceptionBreakpoints", {{"filters", {"uncaught"}}});
    EXPECT_TRUE(r["success"].get<bool>()) << r.dump();
    EXPECT_FALSE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    c.request("configurationDone");
    c.event("stopped");
    r = c.request("loadedSources");
    const std::string path = r["body"]["sources"][0]["path"].get<std::string>();
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    // equivalent compares the files and not the text of the paths, so a different spelling of the
    // same folder still passes.
    EXPECT_TRUE(fs::equivalent(path, calls_source)) << path;
    r = c.request("stackTrace", {{"threadId", 1}});
    EXPECT_TRUE(fs::path(r["body"]["stackFrames"][0]["source"]["path"].get<std::string>()).is_absolute()) << r.dump();
}

// One long session whose steps build on each other: each block starts from the stop, registers and
// breakpoints the one before left. A request put in between can change the expected values further
// down.
TEST(Dap, ASessionThroughBreakpointsStepsAndTheStoppedMachine) {
    DapClient c;
    json caps = start(c, {{"program", calls}, {"stopOnEntry", true}});
    EXPECT_TRUE(caps["body"]["supportsDisassembleRequest"].get<bool>());
    // The two requested lines differ in outcome: 21 has no code and moves to the next line that
    // has, 200 has none after it and stays unverified. The response keeps the order of the
    // request.
    json r = c.request("setBreakpoints", {{"source", {{"path", calls_source}}}, {"breakpoints", {{{"line", 21}}, {{"line", 200}}}}});
    ASSERT_TRUE(r["success"].get<bool>());
    EXPECT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    EXPECT_EQ(r["body"]["breakpoints"][0]["line"], 22);  // the label's line holds no code
    EXPECT_FALSE(r["body"]["breakpoints"][1]["verified"].get<bool>());
    // Kept to compare with the ids of the stop event, since r is overwritten by the next request.
    const int bp = r["body"]["breakpoints"][0]["id"];
    // Breakpoints are set per source file: this request must leave the one in calls.s in place,
    // which the stop after continue relies on.
    r = c.request("setBreakpoints", {{"source", {{"path", "/elsewhere/other.s"}}}, {"breakpoints", {{{"line", 3}}}}});
    EXPECT_FALSE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    c.request("configurationDone");
    json s = c.event("stopped");
    EXPECT_EQ(s["body"]["reason"], "entry");
    r = c.request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(r["body"]["stackFrames"][0]["line"], 8);
    EXPECT_EQ(r["body"]["stackFrames"][0]["name"], "_start");
    EXPECT_EQ(fs::path(r["body"]["stackFrames"][0]["source"]["path"].get<std::string>()).filename(), "calls.s");

    c.request("continue", {{"threadId", 1}});
    s = c.event("stopped");
    EXPECT_EQ(s["body"]["reason"], "breakpoint");
    EXPECT_EQ(s["body"]["hitBreakpointIds"][0], bp);
    r = c.request("stackTrace", {{"threadId", 1}});
    // A reference into r, good only until r is assigned again; the checks on the frames have to
    // stay ahead of the next request.
    const json& frames = r["body"]["stackFrames"];
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]["name"], "inner");
    EXPECT_EQ(frames[0]["line"], 22);
    EXPECT_EQ(frames[0]["instructionPointerReference"], "0xE014");
    // A calling frame is shown at its call and not at the return address on the stack: the JSR at
    // $E00E is outer+1, while $E011 is what was pushed. The same goes for _start+4, the JSR at
    // $E004.
    EXPECT_EQ(frames[1]["name"], "outer+1");
    EXPECT_EQ(frames[1]["line"], 17);
    EXPECT_EQ(frames[2]["name"], "_start+4");
    EXPECT_EQ(frames[2]["line"], 10);
    // A client may fetch the stack in parts. totalFrames still gives the full depth, so that it
    // knows how many are left.
    r = c.request("stackTrace", {{"threadId", 1}, {"startFrame", 1}, {"levels", 1}});
    EXPECT_EQ(r["body"]["stackFrames"].size(), 1u);
    EXPECT_EQ(r["body"]["totalFrames"], 3);

    r = c.request("scopes", {{"frameId", 1}});
    ASSERT_EQ(r["body"]["scopes"].size(), 2u);
    // The registers' reference is taken from the scope here; further down the fixed references are
    // used: 1 for the registers, 2 for the flags of CCR, 3 for the I/O registers.
    r = c.request("variables", {{"variablesReference", r["body"]["scopes"][0]["variablesReference"]}});
    std::map<std::string, json> regs;
    for (const json& v : r["body"]["variables"]) regs[v["name"]] = v;
    EXPECT_EQ(regs["PC"]["value"], "$E014");
    EXPECT_EQ(regs["A"]["value"], "$01");
    // LDS set $00FF, and two calls have pushed two bytes each: $00FF - 4 = $00FB.
    EXPECT_EQ(regs["SP"]["value"], "$00FB");
    EXPECT_EQ(regs["X"]["memoryReference"], "0x0000");
    // CCR is a value with children, one for each of its eight bits, listed from S, the highest,
    // down to C.
    r = c.request("variables", {{"variablesReference", regs["CCR"]["variablesReference"]}});
    ASSERT_EQ(r["body"]["variables"].size(), 8u);
    EXPECT_EQ(r["body"]["variables"][0]["name"], "S");
    r = c.request("setVariable", {{"variablesReference", 1}, {"name", "A"}, {"value", "$7f"}});
    EXPECT_EQ(r["body"]["value"], "$7F");
    // $100 does not fit the eight bits of A. It is refused and not cut to $00; the evaluation of
    // "a" below still finds $7F.
    r = c.request("setVariable", {{"variablesReference", 1}, {"name", "A"}, {"value", "$100"}});
    EXPECT_FALSE(r["success"].get<bool>());
    r = c.request("setVariable", {{"variablesReference", 2}, {"name", "C"}, {"value", "1"}});
    EXPECT_EQ(r["body"]["value"], "1");
    // C is the lowest flag and the last letter of the CCR's text, so the letter at the end shows
    // that the write above reached the register.
    EXPECT_EQ(c.request("evaluate", {{"expression", "cc"}, {"context", "watch"}})["body"]["result"].get<std::string>().back(), 'C');
    EXPECT_EQ(c.request("evaluate", {{"expression", "a"}, {"context", "watch"}})["body"]["result"], "$7F");
    // A label alone evaluates to its address, and brackets read the byte there: [$E014] is $4C,
    // the INCA at inner.
    EXPECT_EQ(c.request("evaluate", {{"expression", "outer"}, {"context", "hover"}})["body"]["result"], "$E00D");
    EXPECT_EQ(c.request("evaluate", {{"expression", "[$E014]"}, {"context", "watch"}})["body"]["result"], "$4C");
    // In the REPL an expression needs the leading "?", because other text typed there goes to the
    // program's serial receiver.
    EXPECT_EQ(c.request("evaluate", {{"expression", "? [inner]"}, {"context", "repl"}})["body"]["result"], "$4C");
    r = c.request("evaluate", {{"expression", "[nowhere]"}, {"context", "watch"}});
    EXPECT_FALSE(r["success"].get<bool>());
    // The I/O register block by name, and a register written.
    r = c.request("variables", {{"variablesReference", 3}});
    std::map<std::string, json> io;
    for (const json& v : r["body"]["variables"]) io[v["name"]] = v;
    EXPECT_EQ(io["CONFIG"]["value"], "$0F");
    // The timer compare register is 16 bits wide and is shown as one value of four digits, not as
    // two bytes.
    EXPECT_EQ(io["TOC1"]["value"], "$FFFF");
    EXPECT_EQ(io["PORTA"]["memoryReference"], "0x1000");
    // Written in binary and answered in hexadecimal. Reading $1004 afterwards shows that the named
    // register and the memory address are the same byte.
    r = c.request("setVariable", {{"variablesReference", 3}, {"name", "PORTB"}, {"value", "%1010"}});
    EXPECT_EQ(r["body"]["value"], "$0A");
    EXPECT_EQ(c.request("evaluate", {{"expression", "[$1004]"}})["body"]["result"], "$0A");

    // Out of inner, back in outer after its first call.
    c.request("stepOut", {{"threadId", 1}});
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "step");
    r = c.request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(r["body"]["stackFrames"][0]["line"], 18);
    EXPECT_EQ(r["body"]["stackFrames"].size(), 2u);
    c.request("setBreakpoints", {{"source", {{"path", calls_source}}}, {"breakpoints", json::array()}});
    c.request("next", {{"threadId", 1}});  // bsr inner, whole
    c.event("stopped");
    EXPECT_EQ(c.request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["line"], 19);
    c.request("stepIn", {{"threadId", 1}, {"granularity", "instruction"}});  // the rts
    c.event("stopped");
    r = c.request("stackTrace", {{"threadId", 1}});
    // The RTS returns to $E007, the instruction after the JSR in _start, and leaves one frame.
    EXPECT_EQ(r["body"]["stackFrames"][0]["line"], 11);
    EXPECT_EQ(r["body"]["stackFrames"].size(), 1u);

    // Memory: read, written, read again; the end of memory.
    r = c.request("readMemory", {{"memoryReference", "inner"}, {"count", 2}});
    EXPECT_EQ(r["body"]["address"], "0xE014");
    // The two bytes are all of inner: INCA ($4C) and RTS ($39).
    EXPECT_EQ(r["body"]["data"], base64("\x4C\x39"));
    r = c.request("writeMemory", {{"memoryReference", "0x0010"}, {"data", base64("\x12\x34\x56")}});
    EXPECT_EQ(r["body"]["bytesWritten"], 3);
    // The offset is added to the reference: $000F + 1 is the $0010 just written, so both ways of
    // naming the address must meet.
    r = c.request("readMemory", {{"memoryReference", "0x000F"}, {"offset", 1}, {"count", 3}});
    EXPECT_EQ(r["body"]["data"], base64("\x12\x34\x56"));
    // Memory ends at $FFFF: of four bytes from $FFFE two exist. The read succeeds with those and
    // counts the rest as unreadable; it does not wrap to $0000.
    r = c.request("readMemory", {{"memoryReference", "$FFFE"}, {"count", 4}});
    EXPECT_EQ(r["body"]["unreadableBytes"], 2);
    // Here the start itself, $FFFF + 2, lies past the end. With no byte to give, the request
    // fails.
    r = c.request("readMemory", {{"memoryReference", "$FFFF"}, {"offset", 2}, {"count", 1}});
    EXPECT_FALSE(r["success"].get<bool>());
    r = c.request("readMemory", {{"memoryReference", "somewhere"}, {"count", 1}});
    EXPECT_NE(r["message"].get<std::string>().find("somewhere"), std::string::npos);
    // Text that is no base64 is refused before a byte of it reaches memory as data.
    r = c.request("writeMemory", {{"memoryReference", "0x0010"}, {"data", "!!"}});
    EXPECT_FALSE(r["success"].get<bool>());

    // Disassembly with the source line of each instruction, also before the address asked for.
    r = c.request("disassemble", {{"memoryReference", "0xE00D"}, {"instructionOffset", -2}, {"instructionCount", 5}});
    // Refers into r like the frames above: the checks on it have to come before r is assigned
    // again.
    const json& ins = r["body"]["instructions"];
    ASSERT_EQ(ins.size(), 5u);
    EXPECT_EQ(ins[0]["address"], "0xE00A");
    EXPECT_EQ(ins[1]["address"], "0xE00B");
    EXPECT_EQ(ins[1]["symbol"], "done");
    EXPECT_EQ(ins[2]["address"], "0xE00D");
    EXPECT_EQ(ins[2]["instruction"], "INCA");
    EXPECT_EQ(ins[2]["line"], 16);
    EXPECT_EQ(ins[3]["instruction"], "JSR       $E014");
    EXPECT_EQ(ins[3]["instructionBytes"], "BD E0 14");
    r = c.request("disassemble", {{"memoryReference", "0xFFFE"}, {"instructionCount", 3}});
    // $FFFE and $FFFF hold two instructions at most, so the third entry lies past the end. It is
    // filled in and marked invalid, because the client counts on getting as many entries as it
    // asked for.
    EXPECT_EQ(r["body"]["instructions"][2]["presentationHint"], "invalid");
    // Past the end each filler has an address of its own, as an editor keys its lines by them.
    r = c.request("disassemble", {{"memoryReference", "0xFFFF"}, {"instructionCount", 4}});
    std::set<std::string> addresses;
    // A set drops duplicates, so four entries in it mean four different addresses.
    for (const json& i : r["body"]["instructions"]) addresses.insert(i["address"].get<std::string>());
    EXPECT_EQ(addresses.size(), 4u) << r.dump();

    r = c.request("loadedSources");
    EXPECT_EQ(fs::path(r["body"]["sources"][0]["path"].get<std::string>()).filename(), "calls.s");

    // A label and an address as breakpoints; then WAI and the unknown opcode stop the runs.
    r = c.request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "count"}}, {{"name", "nothing"}}}}});
    EXPECT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    EXPECT_EQ(r["body"]["breakpoints"][0]["line"], 25);
    EXPECT_FALSE(r["body"]["breakpoints"][1]["verified"].get<bool>());
    r = c.request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "0xE018"}, {"offset", 1}}}}});
    // The offset is added here as well, and the answer gives the resulting address: $E018 + 1.
    EXPECT_EQ(r["body"]["breakpoints"][0]["instructionReference"], "0xE019");
    // Each stop says which kind of breakpoint it was, as the protocol names them.
    c.request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "function breakpoint");
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$E016");
    c.request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "instruction breakpoint");
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$E019");
    // Taken out so that the run goes on to the WAI and cannot stop at $E019 again. Each kind of
    // breakpoint has its own list, and this request clears just the one of instruction
    // breakpoints.
    c.request("setInstructionBreakpoints", {{"breakpoints", json::array()}});
    c.request("continue", {{"threadId", 1}});
    s = c.event("stopped");
    // WAI with nothing to wake the machine would leave the client waiting without an event, so it
    // is reported as a pause, with the cause in the description.
    EXPECT_EQ(s["body"]["reason"], "pause");
    EXPECT_NE(s["body"]["description"].get<std::string>().find("WAI"), std::string::npos);
    c.request("continue", {{"threadId", 1}});
    s = c.event("stopped");
    // A further continue gets past the WAI and meets the byte at $E00A, which is no instruction in
    // the classic mode either.
    EXPECT_EQ(s["body"]["reason"], "exception");
    EXPECT_EQ(s["body"]["description"], "Unknown opcode $41 at $E00A");

    // Restart: the program from its start again, stopped on entry as launched.
    EXPECT_TRUE(c.request("restart")["success"].get<bool>());
    // stopOnEntry was given with the launch and not with the restart, so the arguments of the
    // launch have to be kept for it.
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "entry");
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$E000");
    EXPECT_TRUE(c.request("disconnect")["success"].get<bool>());
    // Answering disconnect is not enough: the process has to end by itself too.
    EXPECT_TRUE(c.exited_within(5000));
}

// Follows one path forward and back again. A tells the two calls of inner apart, since the address
// alone is the same: A is $01 at the first and $02 at the second.
TEST(Dap, StepBackAndReverseContinueGoBackThroughTheHistory) {
    DapClient c;
    json caps = start(c, {{"program", calls}, {"stopOnEntry", true}});
    EXPECT_TRUE(caps["body"]["supportsStepBack"].get<bool>());
    c.request("setBreakpoints", {{"source", {{"path", calls_source}}}, {"breakpoints", {{{"line", 22}}}}});
    c.request("configurationDone");
    c.event("stopped");
    // With no step in the history the request itself fails, and no stopped event follows it.
    json r = c.request("stepBack", {{"threadId", 1}});
    EXPECT_FALSE(r["success"].get<bool>());  // nothing before the start
    auto pc = [&] { return c.request("evaluate", {{"expression", "pc"}})["body"]["result"].get<std::string>(); };
    auto a = [&] { return c.request("evaluate", {{"expression", "a"}})["body"]["result"].get<std::string>(); };
    c.request("continue", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(a(), "$01");
    c.request("continue", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(a(), "$02");  // inner's second call
    // The machine stands on the breakpoint when it turns back. It must not stop there at once but
    // at the arrival before it.
    EXPECT_TRUE(c.request("reverseContinue", {{"threadId", 1}})["success"].get<bool>());
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "breakpoint");
    EXPECT_EQ(pc(), "$E014");
    EXPECT_EQ(a(), "$01");  // back at the first call
    // Undoes one instruction, the JSR that led to inner, and so leaves the callee and returns to
    // the caller.
    c.request("stepBack", {{"threadId", 1}, {"granularity", "instruction"}});
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "step");
    EXPECT_EQ(pc(), "$E00E");  // the jsr inner, not yet run
    c.request("stepBack", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(pc(), "$E00D");
    // $E00D is outer's INCA, not yet run, so A is back at the $00 that CLRA left.
    EXPECT_EQ(a(), "$00");
    // A change made while stopped is part of the history: going back past it undoes it.
    c.request("setVariable", {{"variablesReference", 1}, {"name", "B"}, {"value", "$55"}});
    c.request("next", {{"threadId", 1}});
    c.event("stopped");
    c.request("stepBack", {{"threadId", 1}, {"granularity", "instruction"}});
    c.event("stopped");
    EXPECT_EQ(c.request("evaluate", {{"expression", "b"}})["body"]["result"], "$55");
    // Without a breakpoint behind, reverse continue goes to the oldest step held: the start.
    c.request("setBreakpoints", {{"source", {{"path", calls_source}}}, {"breakpoints", json::array()}});
    c.request("reverseContinue", {{"threadId", 1}});
    // The run ends where the history does and reports "entry", as the launch did, and not a
    // breakpoint.
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "entry");
    EXPECT_EQ(pc(), "$E000");
}

// The watched bytes are on the stack, so the writes come from calls. After LDS the stack pointer
// is $00FF: JSR outer fills $00FF and $00FE, and JSR inner then $00FD and $00FC.
TEST(Dap, DataBreakpointsStopWhenAByteIsWrittenOrTakesAValue) {
    DapClient c;
    json caps = start(c, {{"program", calls}, {"stopOnEntry", true}});
    EXPECT_TRUE(caps["body"]["supportsDataBreakpoints"].get<bool>());
    c.request("configurationDone");
    c.event("stopped");
    // Reference 3 is the I/O block. The id handed out for a register there is its address, and the
    // requests below use plain addresses as ids in the same way.
    json r = c.request("dataBreakpointInfo", {{"name", "PORTA"}, {"variablesReference", 3}});
    EXPECT_EQ(r["body"]["dataId"], "0x1000");
    // A register of the CPU has no address to watch; the null id tells the client that no data
    // breakpoint can be set on it.
    r = c.request("dataBreakpointInfo", {{"name", "A"}, {"variablesReference", 1}});
    EXPECT_TRUE(r["body"]["dataId"].is_null());
    // The return address jsr outer pushes: its low byte goes to $00FF.
    r = c.request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0x00FF"}, {"accessType", "write"}}, {{"dataId", "nowhere"}}}}});
    EXPECT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    EXPECT_FALSE(r["body"]["breakpoints"][1]["verified"].get<bool>());
    c.request("continue", {{"threadId", 1}});
    json s = c.event("stopped");
    EXPECT_EQ(s["body"]["reason"], "data breakpoint");
    // The return address is $E007, the instruction after the JSR, so the byte that went to $00FF
    // is $07.
    EXPECT_EQ(s["body"]["description"], "$00FF written (07)");
    EXPECT_EQ(s["body"]["hitBreakpointIds"], json::array({r["body"]["breakpoints"][0]["id"]})) << s.dump();
    // The stop comes after the writing instruction is complete: the JSR has pushed its address and
    // the program counter is already at outer.
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$E00D");
    // jsr inner in outer pushes $E011: $00FD comes to hold $11.
    r = c.request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0x00FD"}, {"condition", "== $11"}}}}});
    EXPECT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    // Equality is a condition the adapter takes, an order comparison is not. It is reported as
    // unverified, so the client does not show a breakpoint that would never act.
    r = c.request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0x00FD"}, {"condition", "> 3"}}}}});
    EXPECT_FALSE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    // The request replaces the whole list. $00FE was written by the first JSR and is not touched
    // by the second, so the stop has to name the second breakpoint alone.
    r = c.request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0x00FE"}}, {{"dataId", "0x00FD"}, {"condition", "== $11"}}}}});
    c.request("continue", {{"threadId", 1}});
    s = c.event("stopped");
    EXPECT_EQ(s["body"]["description"], "$00FD equals 11");
    EXPECT_EQ(s["body"]["hitBreakpointIds"], json::array({r["body"]["breakpoints"][1]["id"]})) << s.dump();
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$E014");
}

// The restarts give each part the same run from the beginning, and the breakpoints of one part are
// cleared or replaced before the next, since they outlast a restart.
TEST(Dap, ConditionsAndHitCountsDecideWhetherABreakpointStops) {
    DapClient c;
    json caps = start(c, {{"program", calls}, {"stopOnEntry", true}});
    EXPECT_TRUE(caps["body"]["supportsConditionalBreakpoints"].get<bool>());
    EXPECT_TRUE(caps["body"]["supportsHitConditionalBreakpoints"].get<bool>());
    auto reg = [&](const char* r) { return c.request("evaluate", {{"expression", r}})["body"]["result"].get<std::string>(); };
    // inner (line 22) is called with A = 1, then 2; a condition never true there stops nothing,
    // not even the line step over the call that passes it.
    json r = c.request("setBreakpoints", {{"source", {{"path", calls_source}}},
                                          {"breakpoints", {{{"line", 22}, {"condition", "a == 9"}},
                                                           {{"line", 22}, {"condition", "Q > 1"}},
                                                           {{"line", 22}, {"hitCondition", "% 0"}}}}});
    EXPECT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    EXPECT_FALSE(r["body"]["breakpoints"][1]["verified"].get<bool>());
    EXPECT_EQ(r["body"]["breakpoints"][1]["message"], "condition: no register, value or label Q");
    // rfind with position 0 can match only at the beginning, so this checks the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(r["body"]["breakpoints"][2]["message"].get<std::string>().rfind("hit count: ", 0), 0u);
    c.request("configurationDone");
    c.event("stopped");
    for (int i = 0; i < 3; ++i) {  // lds, clra, jsr outer
        // The third step runs through inner twice, with A at 1 and 2. The condition a == 9 fails
        // both times, so the step ends after the call with the reason "step".
        c.request("next", {{"threadId", 1}});
        EXPECT_EQ(c.event("stopped")["body"]["reason"], "step");
    }
    EXPECT_EQ(reg("pc"), "$E007") << "past jsr outer";
    // CLRA gives 0, outer adds one and each of the two calls of inner adds one.
    EXPECT_EQ(reg("a"), "$03");

    c.request("restart");
    c.event("stopped");
    // Register names are taken in capitals as well as in small letters. The first call has A = 1
    // and passes; the second stops.
    c.request("setBreakpoints", {{"source", {{"path", calls_source}}}, {"breakpoints", {{{"line", 22}, {"condition", "A == 2"}}}}});
    c.request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "breakpoint");
    EXPECT_EQ(reg("a"), "$02");
    // loop is reached with B = 3, 2, 1: the third arrival; a byte of memory in a condition.
    c.request("restart");
    c.event("stopped");
    // The breakpoint at inner would stop this run before loop is reached.
    c.request("setBreakpoints", {{"source", {{"path", calls_source}}}, {"breakpoints", json::array()}});
    // A plain number as the hit count means the arrival with that number: the first two pass, and
    // the third finds B at 1.
    c.request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "loop"}, {"hitCondition", "3"}}}}});
    c.request("continue", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(reg("b"), "$01");
    c.request("setFunctionBreakpoints", {{"breakpoints", json::array()}});
    c.request("restart");
    c.event("stopped");
    // inner's return address in outer, $E011, has its low byte at $00FD on the first call.
    c.request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "inner"}, {"condition", "[$00FD] = $11"}}}}});
    c.request("continue", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(reg("a"), "$01");
}

TEST(Dap, InTheChipExactModeAnIllegalOpcodeVectors) {
    // calls' illegal opcode: the classic mode runs it as nothing; the chip stacks its registers
    // and takes the illegal opcode vector (to done). Both stop there and say so.
    for (bool exact : {false, true}) {
        DapClient c;
        // The start address skips the program's LDS, so SP has to be set by hand below before
        // anything is stacked. The address is given in hexadecimal without a prefix.
        start(c, {{"program", calls}, {"start", "E00A"}, {"exact", exact}, {"stopOnEntry", true}});
        c.request("configurationDone");
        c.event("stopped");
        c.request("setVariable", {{"variablesReference", 1}, {"name", "SP"}, {"value", "$00FF"}});
        c.request("continue", {{"threadId", 1}});
        EXPECT_EQ(c.event("stopped")["body"]["reason"], "exception");
        // The program counter cannot tell the modes apart: the classic mode steps over the one
        // byte at $E00A to $E00B, and the vector leads to done, which is $E00B too. SP shows the
        // difference.
        EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$E00B");
        // The chip stacks nine bytes, PC, Y, X, A, B and CCR: $00FF - 9 = $00F6. The classic mode
        // stacks nothing.
        EXPECT_EQ(c.request("evaluate", {{"expression", "sp"}})["body"]["result"], exact ? "$00F6" : "$00FF") << exact;
    }
}

TEST(Dap, ABootstrapLaunchBringsTheProgramInThroughTheLoader) {
    // boot_hello's first page goes to the loader over the SCI; the launch stops in the loader
    // (the reset vector at $BFFE), and a run reaches the program's own stop after its greeting.
    const std::string boot_hello = (fs::path(KORVU_SOURCE_DIR) / "tests/runner/data/boot_hello.s19").string();
    DapClient c;
    start(c, {{"program", boot_hello}, {"mode", "bootstrap"}, {"stopOnEntry", true}});
    c.request("configurationDone");
    c.event("stopped");
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$BF40");
    // The label is resolved from the program's file while the machine is still in the loader and
    // the code is not yet in RAM at that address.
    c.request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "done"}}}}});
    c.request("continue", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$0010");
    // The echo of the download (which holds the greeting's text), then the greeting itself (its
    // last characters may still be on their way out at the stop).
    const std::string out = c.output("stdout"), text = "Hello from the bootstrap loader";
    // The first and the last place of the text differ only if it appears at least twice, once in
    // the echo and once as the greeting. With one copy, or with none, the two searches give equal
    // results and the check fails.
    EXPECT_GT(out.rfind(text), out.find(text)) << out;
    // A client of its own for the refusals, and not through start(), which expects the launch to
    // succeed.
    DapClient bad;
    bad.request("initialize", {{"adapterID", "korvu"}});
    json r = bad.request("launch", {{"program", boot_hello}, {"mode", "special"}});
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_EQ(r["message"], "\"mode\" is single, expanded, bootstrap or test, not special");
    // No mode is given here, so the default one applies, and the map is refused instead of being
    // ignored.
    r = bad.request("launch", {{"program", boot_hello}, {"map", {"4000-40FF=ram"}}});
    EXPECT_EQ(r["message"], "\"map\" needs \"mode\" expanded or test: only they have the expanded bus");
}

// A launch on a board: the LCD board's program assembled, its display on the bus answering the
// busy-flag reads (the address counter, 13 before the greeting's last character; plain memory
// would give back the last instruction written, $01).
TEST(Dap, ABoardLaunchWiresTheBoardsDevicesAndTakesItsMode) {
    const std::string keylcd = (fs::path(KORVU_SOURCE_DIR) / "examples/keylcd.asm").string();
    DapClient c;
    // The program is a source file, assembled by the launch. A device can be given on top of those
    // the board brings, and both have to be accepted together.
    start(c, {{"program", keylcd}, {"board", "cme11"}, {"device", {"button@pins:pin=PA0"}}, {"stopOnEntry", true}});
    c.request("configurationDone");
    c.event("stopped");
    EXPECT_EQ(c.request("evaluate", {{"expression", "pc"}})["body"]["result"], "$2000");
    // Labels of the freshly assembled source can be used for breakpoints, like those of a loaded
    // .s19 file.
    c.request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "PUTSEND"}}}}});
    c.request("continue", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(c.request("evaluate", {{"expression", "b"}})["body"]["result"], "$0D");
    // Messages about the launch go to the console category, so that the program's own serial
    // output stays alone in stdout.
    EXPECT_NE(c.output("console").find("keylcd.asm"), std::string::npos);

    // Three refusals with a message that names the option and the reason: an unknown board, a
    // device without a setting it needs, and a board with no program.
    DapClient bad;
    bad.request("initialize", {{"adapterID", "korvu"}});
    json r = bad.request("launch", {{"program", keylcd}, {"board", "nosuch"}});
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_EQ(r["message"], "\"board\": no board \"nosuch\" (--board list names the bundled ones; a file of your "
                            "own is named by its path, such as ./nosuch.board)");
    r = bad.request("launch", {{"program", keylcd}, {"device", {"hc595@spi"}}});
    EXPECT_EQ(r["message"], "\"device\": hc595@spi: hc595 needs latch=");
    r = bad.request("launch", {{"board", "bare"}});
    EXPECT_EQ(r["message"], "launch needs \"program\": the .s19 file (or the .asm source) to debug");
}

TEST(Dap, TheSerialPortsOutputAndInputAndPause) {
    DapClient c;
    // Without stopOnEntry the program runs as soon as configurationDone is sent, and no stopped
    // event comes first.
    start(c, {{"program", hello}});
    c.request("configurationDone");
    // hello ends in a loop at done: a pause stops it there.
    for (int i = 0; i < 100 && c.output("stdout").empty(); ++i) ::usleep(20000);
    // The loop above waits up to about two seconds (100 times 20 ms) for the first output, since
    // the program runs in another process at its own pace.
    EXPECT_EQ(c.output("stdout"), "Hello from the 68HC11\r\n");
    c.request("pause", {{"threadId", 1}});
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "pause");
    EXPECT_EQ(c.request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["name"], "done");
    // Terminate ends the program and is followed by its event; the adapter itself stays until
    // disconnect.
    c.request("terminate");
    c.event("terminated");
    c.request("disconnect");
    EXPECT_TRUE(c.exited_within(5000));

    // echo: the REPL's text goes to the receiver, a file's bytes come first.
    const fs::path input = fs::temp_directory_path() / ("korvu_dap_sci_" + std::to_string(::getpid()));
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the adapter opens it.
    std::ofstream(input, std::ios::binary) << "ab\r";
    DapClient e;
    start(e, {{"program", echo}, {"sciIn", input.string()}});
    e.request("configurationDone");
    // Sent right after the start, possibly before the program has read the file's bytes. The
    // expected output shows the order that has to hold: the file first, then what is typed.
    e.request("evaluate", {{"expression", "hi"}, {"context", "repl"}});
    // The doubled backslash sends the four characters \x04, which the adapter turns into one byte;
    // the byte itself is not in the message.
    e.request("evaluate", {{"expression", "\\x04"}, {"context", "repl"}});
    std::string out;
    // Waits for the last line expected, up to about four seconds (200 times 20 ms), and then
    // compares the whole output, so extra or misplaced text fails as well.
    for (int i = 0; i < 200 && out.find("hi\r\n") == std::string::npos; ++i) {
        ::usleep(20000);
        out = e.output("stdout");
    }
    EXPECT_EQ(out, "ab\r\nhi\r\n");
    // Ctrl-D, sent as \x04, has ended it at done.
    e.request("pause", {{"threadId", 1}});
    e.event("stopped");
    EXPECT_EQ(e.request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["name"], "done");
    fs::remove(input);
    // A launch in a session that already has one is used for the refusal: the missing input file
    // has to be named.
    json r = e.request("launch", {{"program", echo}, {"sciIn", "/no/such/input"}});
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_NE(r["message"].get<std::string>().find("/no/such/input"), std::string::npos);
}

// Starts the binary by hand, because here the messages go over a socket and not over the standard
// streams.
TEST(Dap, ItListensOnALocalPortForOneClient) {
    const fs::path log = fs::temp_directory_path() / ("korvu_dap_port_" + std::to_string(::getpid()));
    // Child and parent share the log file: the child's standard error goes into it, and the parent
    // reads the chosen port from there.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The descriptor takes the place of standard error before execl, and the new program
        // inherits it. Port 0 lets the system choose a free one, so no fixed number can be in use
        // already. If execl fails, _exit ends the child at once; otherwise it would go on as a
        // second copy of the test run.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::execl(KORVU_DAP_BIN, KORVU_DAP_BIN, "--port", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int port = 0;
    // Reads the file from the start in each turn until the line with the port is there, for up to
    // about five seconds (500 times 10 ms).
    for (int i = 0; i < 500 && port == 0; ++i) {
        ::usleep(10000);
        std::ifstream f(log);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::smatch m;
        if (std::regex_search(text, m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"))) port = std::stoi(m[1]);
    }
    // Without a port there is nothing to connect to, so the test ends here.
    ASSERT_NE(port, 0);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port and address have to be in network byte order.
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string req = DapClient::frame({{"seq", 1}, {"type", "request"}, {"command", "initialize"}, {"arguments", json::object()}});
    ASSERT_EQ(::write(s, req.data(), req.size()), ssize_t(req.size()));
    std::string got;
    char buf[4096];
    // One read may return just a part of the response, so the pieces are collected until the
    // capability's name has appeared. A closed connection or an error ends the loop too, and the
    // check below then fails instead of the loop going on without data.
    while (got.find("supportsConfigurationDoneRequest") == std::string::npos) {
        const ssize_t n = ::read(s, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
    }
    // The text is searched as it came, without parsing, so this relies on JSON written without
    // spaces.
    EXPECT_NE(got.find("\"request_seq\":1"), std::string::npos);
    ::close(s);
    int status = 0;
    ::waitpid(pid, &status, 0);  // the client gone, it ends
    // The exit code has a meaning only if the process ended by itself and not by a signal, so
    // WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fs::remove(log);
}

// Runs the binary through the shell, which discards its messages; what counts is the exit status:
// 2 for a bad option value or an unknown option, 0 for the help text.
TEST(Dap, BadOptionsAreRefused) {
    const std::string bin = KORVU_DAP_BIN;
    // system returns a wait status and not the exit code, so WEXITSTATUS has to take the code out
    // of it.
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --port x 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --what 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --help >/dev/null").c_str())), 0);
}

}  // namespace
}  // namespace korvu::test
