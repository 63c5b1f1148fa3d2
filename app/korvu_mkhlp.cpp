// Builds the help file "korvu.hlp" from its plain-text source, so the help texts are written
// and reviewed as text and the file is remade by the build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "ui/help_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source.txt> <korvu.hlp>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto src = korvu::ui::help_file::parse_source(text);
    for (const std::string& e : src.errors) std::fprintf(stderr, "%s:%s\n", argv[1], e.c_str() + 5);
    if (!src.errors.empty()) return 1;
    std::string error;
    // A device or a pipe named as the output (/dev/stdout) is written into, never replaced.
    if (!korvu::write_file_atomically(argv[2], korvu::ui::help_file::build(src.topics), &error,
                                      korvu::SpecialFile::write_into)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], error.c_str());
        return 1;
    }
    return 0;
}
