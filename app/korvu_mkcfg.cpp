// Writes the default configuration file that is installed beside the korvu executable, so a new
// user can start a session without configuring first.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/version.h"
#include "platform/standard_output.h"

#include "ui/config.h"

namespace {
constexpr const char* kUsage =
    "usage: korvu-mkcfg KORVU.CFG\n"
    "Writes the default configuration file of KORVU.\n"
    "  --help, --version  this text; the version of KORVU\n";
}  // namespace

int main(int argc, char** argv) {
    if (korvu::asks_version(argc, argv)) return korvu::print_version("korvu-mkcfg");
    if (argc == 2 && std::string_view(argv[1]) == "--help") return korvu::platform::print_text("korvu-mkcfg", kUsage);
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!korvu::write_config(argv[1], korvu::default_config(), &error)) {
        std::fprintf(stderr, "korvu-mkcfg: cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
