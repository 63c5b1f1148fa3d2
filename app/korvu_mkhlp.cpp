// Builds the help file "korvu.hlp" from its plain-text source, so the help texts are written
// and reviewed as text and the file is remade by the build.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/version.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/standard_output.h"
#include "ui/help_file.h"

namespace {
constexpr const char* kUsage =
    "usage: korvu-mkhlp SOURCE.txt korvu.hlp\n"
    "Builds the help file of KORVU from its plain-text source (ui/korvu_help.txt).\n"
    "  --help, --version  this text; the version of KORVU\n";
}  // namespace

int main(int argc, char** argv) {
    if (korvu::asks_version(argc, argv)) return korvu::print_version("korvu-mkhlp");
    if (argc == 2 && std::string_view(argv[1]) == "--help") return korvu::platform::print_text("korvu-mkhlp", kUsage);
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string text, reason;
    if (!korvu::platform::read_whole_file(argv[1], text, reason)) {
        std::fprintf(stderr, "korvu-mkhlp: cannot read %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    const auto src = korvu::ui::help_file::parse_source(text);
    for (const std::string& e : src.errors) std::fprintf(stderr, "%s:%s\n", argv[1], e.c_str() + 5);
    for (const std::string& e : src.spills) std::fprintf(stderr, "%s:%s\n", argv[1], e.c_str() + 5);
    if (!src.errors.empty() || !src.spills.empty()) return 1;
    std::string error;
    // A device or a pipe named as the output (/dev/stdout) is written into, never replaced.
    if (!korvu::write_file_atomically(argv[2], korvu::ui::help_file::build(src.topics), &error,
                                      korvu::SpecialFile::write_into)) {
        std::fprintf(stderr, "korvu-mkhlp: cannot write %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
