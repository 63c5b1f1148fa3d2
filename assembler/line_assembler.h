// One typed line to bytes in simulated memory: the mnemonic, its operand in the form the
// line's class allows, and the bytes written at the origin through the memory manager, so
// that they behave like the simulated program's own writes.
//
// Syntax: an optional indent, the mnemonic, blanks, the operand. Numbers are decimal, "$" hex
// or "%" binary, each number by its own prefix. The operand ends at the first blank (blanks
// next to a comma or after "#" excepted); what follows it is a comment, ignored with a warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvu {
class Machine;
}

namespace korvu::assembler {

struct LineResult {
    enum Done { not_found = 0, assembled = 1, error = 2 };
    Done done = not_found;
    std::vector<std::string> messages;  // for the message window, in order
    std::vector<uint8_t> bytes;         // what was written at the origin
    bool error_beep() const { return done != assembled; }
};

class LineAssembler {
public:
    explicit LineAssembler(Machine& m) : m_(m) {}

    // The address of the next byte; -1 until the first ORG. Wraps from $FFFF to $0000.
    int org_address = -1;

    // Assembles one line. On an error nothing is written and the origin stays.
    LineResult assemble(std::string_view line);

private:
    Machine& m_;
};

}  // namespace korvu::assembler
