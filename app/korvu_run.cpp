// korvu-run: runs a program headless to its stop, with the serial line connected to files, checks
// what it left and reports (see runner/run_options.cpp for the options, README for an example).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/version.h"
#include "devices/board_files.h"
#include "platform/data_folders.h"
#include "platform/standard_output.h"
#include "runner/run.h"

int main(int argc, char** argv) {
    if (korvu::asks_version(argc, argv)) return korvu::print_version("korvu-run");
    using namespace korvu::run;
    Options o;
    std::string error;
    const std::vector<std::string> data_dirs = korvu::platform::data_folders();
    if (!parse_options(std::vector<std::string>(argv + 1, argv + argc), o, error, data_dirs)) {
        std::fprintf(stderr, "korvu-run: %s\n%s", error.c_str(), usage_text);
        return usage;
    }
    if (o.help) return korvu::platform::print_text("korvu-run", usage_text);
    if (o.list_boards) return korvu::platform::print_text("korvu-run", korvu::devices::board_list_text(data_dirs));
    std::signal(SIGPIPE, SIG_IGN);  // a reader gone away is a failed write, reported as one
    return run(o);
}
