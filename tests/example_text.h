// The text of a file of examples/, for tests that run the examples.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace korvu::test {

inline std::string example(const std::string& name) {
    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace korvu::test
