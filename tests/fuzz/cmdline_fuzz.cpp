// korvu's and korvu-run's command lines: the input is the arguments, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "runner/run_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    std::vector<std::string> args{"korvu"};
    std::string current;
    for (size_t k = 0; k < size; ++k) {
        if (data[k] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[k]);
        }
    }
    if (!current.empty()) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    CmdLine c = parse_cmd_line(int(args.size()), argv.data());
    if (c.error && !c.exit) __builtin_trap();
    if (c.load_S19_file) (void)command_line_file(c.S19_filename, ".S19");
    if (c.load_SAV_file) (void)command_line_file(c.restore_filename, ".SAV");
    // korvu-run's options from the same arguments: a refusal always says why.
    run::Options o;
    std::string why;
    if (!run::parse_options(std::vector<std::string>(args.begin() + 1, args.end()), o, why) && why.empty())
        __builtin_trap();
    return 0;
}
