// korvu-dap: a Debug Adapter Protocol server for 68HC11 programs, on standard input and output,
// or with --port N on a TCP port of 127.0.0.1 for one client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/version.h"
#include "dap/server.h"
#include "platform/standard_output.h"

namespace {

const char* const usage =
    "usage: korvu-dap [--stdio | --port N]\n"
    "Debugs 68HC11 programs (.s19 with their listing and source) for an editor that speaks the\n"
    "Debug Adapter Protocol. It talks on standard input and output (--stdio, the default) or\n"
    "with --port N waits for one client on 127.0.0.1:N (0: any free port, reported on\n"
    "standard error).\n"
    "  --help, --version  this text; the version of KORVU\n";

// Repeats until everything is written, since write may take just a part: if 4 of 10 bytes go out,
// the next turn offers the other 6. An interrupted call is tried again; a result of 0 counts as
// failure, so the loop cannot spin without progress.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Waits for one client on 127.0.0.1:port; -1 when none can come.
int accept_one(int port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The order matters: the address is bound before listening, and getsockname then puts the real
    // port into addr, which is how port 0 turns into a number that can be reported. The chain ends
    // at the first failure, and the message is printed before close so that errno still belongs to
    // that call.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        std::fprintf(stderr, "korvu-dap: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        ::close(listener);
        return -1;
    }
    // Flushed before accept blocks, because whoever started the server may need the port from this
    // line to connect.
    std::fprintf(stderr, "korvu-dap: listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
    std::fflush(stderr);
    int client;
    while ((client = ::accept(listener, nullptr, nullptr)) < 0 && errno == EINTR) {
    }
    ::close(listener);
    // The accepted socket lives on after the listener is closed, and the caller owns it. Here -1
    // means accept failed for a reason other than an interruption.
    return client;
}

}  // namespace

int main(int argc, char** argv) {
    if (korvu::asks_version(argc, argv)) return korvu::print_version("korvu-dap");
    int port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return korvu::platform::print_text("korvu-dap", usage);
        if (arg == "--stdio") {
            port = -1;
            continue;
        }
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 0 || n > 65535 || end == argv[i]) {
                std::fprintf(stderr, "korvu-dap: --port takes a number from 0 to 65535\n%s", usage);
                return 2;
            }
            port = int(n);
            continue;
        }
        std::fprintf(stderr, "korvu-dap: unknown option %s\n%s", arg.c_str(), usage);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a client gone away is a failed write, not the end
    int in = STDIN_FILENO, out = STDOUT_FILENO;
    if (port >= 0) {
        in = out = accept_one(port);
        if (in < 0) return 1;
    }
    bool broken = false;
    korvu::dap::Server server([&](const std::string& bytes) { broken = broken || !write_all(out, bytes); });
    char buffer[65536];
    while (!server.finished() && !broken) {
        pollfd p{in, POLLIN, 0};
        // While the program runs, the input is only looked at between slices of the run.
        // A paced run sleeps here until its next slice is due.
        const int ready = ::poll(&p, 1, server.running() ? int(server.wait_ms()) : -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;  // the client has gone
            server.receive(std::string_view(buffer, std::size_t(n)));
        }
        if (server.running()) server.work();
    }
    if (port >= 0) ::close(in);
    return 0;
}
