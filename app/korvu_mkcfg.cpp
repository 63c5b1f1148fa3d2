// Writes the default configuration file that is installed beside the korvu executable, so a new
// user can start a session without configuring first.
#include <cstdio>

#include "ui/config.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    if (!korvu::write_config(argv[1], korvu::default_config())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
