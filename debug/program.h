// A program as a debugger sees it: its S-records loaded into a machine, its listing indexed, the
// source file the listing was made from, and the labels.
//
// Source lines come from the listing's line numbers when the source file is found (beside the
// listing, by the name its header gives, or the program's base name with ".s" or ".asm");
// otherwise the listing itself serves as the source, each code line at its own line number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine.h"
#include "debug/labels.h"
#include "assembler/source_assembler.h"
#include "loader/listing.h"

namespace korvu::debug {

// What a launch names; empty paths are looked for beside the program.
struct ProgramFiles {
    std::string program;  // the .s19 file, an ELF program, or a source (.asm) that korvu-as's assembler makes one of
    std::string listing;
    std::string source;
    bool pe_mode = false;  // listings in the P&E layout
};

class Program {
public:
    // Loads the S-records of `files.program` into `m` (allocated, its bytes written as they
    // stand) and indexes the listing. False with `error` set when the program cannot be read;
    // a missing listing or source is no failure.
    // A source is assembled in memory first: its errors make `error` "the source has N errors"
    // and stand in assembly_diagnostics(), its warnings too; its listing and labels serve.
    bool load(Machine& m, Host& host, const ProgramFiles& files, std::string& error);
    // The same for a program already in `m`: the listing, source and labels alone.
    bool describe(Machine& m, Host& host, const ProgramFiles& files, std::string& error);
    const std::vector<assembler::Diagnostic>& assembly_diagnostics() const { return diagnostics_; }

    const std::string& program_path() const { return program_; }
    // An ELF program's entry point (the start when none is given).
    std::optional<uint16_t> entry() const { return entry_; }
    const ListingIndex& listing() const { return listing_; }
    bool has_listing() const { return listing_.open(); }
    // The file breakpoints and stack frames name: the source, or the listing without one; empty
    // when there is neither.
    const std::string& source_path() const { return source_; }
    bool source_is_listing() const { return source_is_listing_; }

    // The source line (1-based) of the instruction at `addr`; 0 when the listing has none.
    int line_of(uint16_t addr) const;
    // The first address of the first line at or after `line` that holds code, with that line
    // (the line a breakpoint set on `line` moves to); nothing past the last.
    struct LineAddress {
        int line = 0;
        uint16_t address = 0;
    };
    std::optional<LineAddress> code_at_or_after(int line) const;
    // The text of a source line (1-based), empty outside the file.
    std::string_view source_line(int line) const;
    std::size_t source_lines() const { return source_starts_.size(); }
    // Every source line that holds code, with its first address, by line.
    const std::vector<std::pair<int, uint16_t>>& code_lines() const { return code_lines_; }

    const Labels& labels() const { return labels_; }

private:
    bool load_source(Machine& m, std::string& error);
    void attach_source(const std::string& listing_text, const std::optional<std::string>& source);

    std::string program_, source_, source_text_;
    std::vector<assembler::Diagnostic> diagnostics_;
    std::optional<uint16_t> entry_;
    bool source_is_listing_ = false;
    ListingIndex listing_;
    Labels labels_;
    std::vector<int> line_by_entry_;           // source line of each indexed listing line
    std::vector<std::pair<int, uint16_t>> code_lines_;  // (line, first address), by line
    std::vector<std::size_t> source_starts_;   // where each source line starts
};

// The line number a listing line begins with (decimal, after blanks), 0 for none.
int listing_line_number(std::string_view line, ListingLayout layout);

}  // namespace korvu::debug
