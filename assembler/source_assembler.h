// korvu-as's assembler: a source in Motorola's freeware assembler syntax (the AS11 family) to a
// memory image, a listing and a symbol table, in two passes.
//
// A line is label (from the first column, a trailing ":" allowed), operation, operand and
// comment; "*" or ";" in the first column make it a comment. Pass one sizes every statement and
// defines the symbols; pass two makes the bytes with the sizes pass one chose, so an address
// whose symbol is defined later (a forward reference) is extended, as the family's assemblers
// make it. Errors of pass two are reported, each with its file, line and column.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvu::assembler {

struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;  // 1 for the first character; a tab counts as one
    bool warning = false;
    std::string text;
    // "FILE:LINE:COLUMN: error: TEXT", the form editors and make read; "FILE: error: TEXT" for
    // a fault of the whole file (line 0).
    std::string format() const;
};

// Reads a file whole; nothing when it cannot be read. The default reads the file system.
using SourceReader = std::function<std::optional<std::string>(const std::string& path)>;

struct SourceOptions {
    // -D NAME[=VALUE]: symbols defined before the first line (VALUE as an expression, else 1).
    std::vector<std::pair<std::string, std::string>> defines;
    std::vector<std::string> include_dirs;  // searched after the including file's directory
    SourceReader read;                      // empty: the file system
    int max_include_depth = 16;
};

// One run of contiguous bytes, in the order the source made them.
struct ImageChunk {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

struct AsmSymbol {
    std::string name;
    int32_t value = 0;
    bool label = false;  // a label of code or data (not EQU or SET)
};

struct SourceResult {
    std::vector<Diagnostic> diagnostics;  // in the order found, errors and warnings
    int errors = 0;
    int warnings = 0;
    std::vector<ImageChunk> image;
    std::optional<uint16_t> start;  // END's operand
    std::string listing;            // without the symbol table
    std::vector<AsmSymbol> symbols; // sorted by name
    bool ok() const { return errors == 0; }
};

// True for a name korvu-as takes as a source: ".asm" in any case.
bool is_source_file(std::string_view path);

// Assembles the source file `path`.
SourceResult assemble_file(const std::string& path, const SourceOptions& options = {});

// Assembles `text` as if read from `path` (includes are found beside it).
SourceResult assemble_text(const std::string& path, std::string text, const SourceOptions& options = {});

}  // namespace korvu::assembler
