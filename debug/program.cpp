/*
 * Turns a program file into what a debugger needs: bytes in the machine, an indexed listing,
 * labels, and a two-way mapping between source lines and addresses. An assembler source goes
 * through load_source, which assembles it in memory; other programs are read from disk and passed
 * to describe, which finds the listing and source. Both paths end in attach_source, which fills
 * the tables that line_of, code_at_or_after and source_line later search. It must run after the
 * listing is indexed, as its tables run parallel to the listing's entries.
 */
#include "debug/program.h"

#include <algorithm>

#include "assembler/source_listing.h"
#include "loader/file_names.h"
#include "loader/elf.h"
#include "loader/program_file.h"
#include "loader/srecord.h"
#include "platform/whole_file.h"

namespace korvu::debug {

namespace {

// The reason for a failed read is dropped: attach_source treats an unreadable source like an
// absent one and falls back to the listing.
std::optional<std::string> read_file(const std::string& path) {
    std::string text, why;
    if (platform::read_bounded(path, text, why) != platform::WholeRead::ok) return std::nullopt;
    return text;
}

// A final newline starts no further line: "a\nb\n" gives {0, 2}, and empty text gives no lines.
std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        std::size_t nl = text.find('\n', pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    return starts;
}

// Keeps the slash so that a name can be appended directly; a path without one gives an empty
// folder, which leaves the name relative.
std::string folder_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The source file an m68hc11-as listing names in its page header ("M68HC11 GAS  demo.s ...").
std::string header_source(std::string_view text) {
    // Only the first line is searched, so "GAS " further down in the listing cannot be taken for
    // the header.
    std::string_view first = text.substr(0, text.find('\n'));
    constexpr std::string_view mark = "GAS ";
    std::size_t at = first.find(mark);
    if (at == std::string_view::npos) return {};
    std::size_t i = at + mark.size();
    while (i < first.size() && (first[i] == ' ' || first[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < first.size() && first[i] != ' ' && first[i] != '\t' && first[i] != '\r') ++i;
    return std::string(first.substr(start, i - start));
}

// A line of data (a directive of the assembler, not an instruction): breakpoints skip it.
bool data_line(std::string_view line, ListingLayout layout) {
    // A line that does not parse counts as code, so it stays available to breakpoints.
    std::optional<SourceFields> f = parse(line, layout);
    if (!f) return false;
    std::string op = f->opcode;
    to_caps(op);
    static constexpr std::string_view data[] = {"FCB", "FDB", "FCC", "RMB", "DB", "DW", "DS", "BSZ", "ZMB", "FILL"};
    // Any opcode with a leading dot counts as a directive; the names in the table are matched
    // after to_caps, so "fcb" is found too.
    return (!op.empty() && op[0] == '.') || std::find(std::begin(data), std::end(data), op) != std::end(data);
}

}  // namespace

int listing_line_number(std::string_view line, ListingLayout layout) {
    if (layout == ListingLayout::pe) return 0;  // it begins with the address
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    // At most seven digits are taken, which keeps the value within int. An eighth digit then fails
    // the blank test below, so the result is 0 rather than a truncated number.
    long n = 0;
    while (i < line.size() && i - start < 7 && line[i] >= '0' && line[i] <= '9') n = n * 10 + (line[i++] - '0');
    // The number must be followed by a blank: "  12 0100" gives 12, while "12AB" or a line that
    // ends after its digits gives 0.
    if (i == start || i >= line.size() || (line[i] != ' ' && line[i] != '\t')) return 0;
    return int(n);
}

bool Program::load(Machine& m, Host& host, const ProgramFiles& files, std::string& error) {
    *this = Program();
    if (assembler::is_source_file(files.program)) {
        program_ = files.program;
        return load_source(m, error);
    }
    const std::optional<std::string> found = find_case_insensitive(files.program);
    if (!found) {
        error = "cannot find the program " + files.program;
        return false;
    }
    program_ = *found;
    // The machine's restore flag is put back after loading, on failure too, so the caller finds it
    // as it was.
    const bool was = m.restore;
    std::string reason;
    const std::optional<ProgramLoad> loaded = load_program_file(m, program_, true, {}, &reason);
    m.restore = was;
    if (!loaded) {
        error = "cannot read the program " + program_ + ": " + reason;
        return false;
    }
    entry_ = loaded->entry;
    return describe(m, host, files, error);
}

bool Program::describe(Machine& m, Host& host, const ProgramFiles& files, std::string& error) {
    // Empty when describe is called without load; the name as given will do if no file matches,
    // since the program is already in the machine.
    if (program_.empty()) program_ = find_case_insensitive(files.program).value_or(files.program);
    const LoadedImage image = loaded_image(m);
    const ListingLayout layout = files.pe_mode ? ListingLayout::pe : ListingLayout::standard;
    // A listing named by the caller must be readable or the call fails; one that is merely looked
    // for may be missing.
    if (!files.listing.empty()) {
        const std::optional<std::string> lst = find_case_insensitive(files.listing);
        if (!lst || !listing_.index(*lst, layout, &image)) {
            error = "cannot read the listing " + files.listing;
            return false;
        }
    } else {
        map_file(listing_, program_, files.pe_mode, image, host);
    }
    // Without a listing there is nothing to map, so this succeeds with no labels and no source.
    if (!listing_.open()) return true;
    const std::string& listing_text = listing_.text();

    // The source: as named, else beside the listing by its header's name or the program's.
    std::optional<std::string> source;
    if (!files.source.empty()) {
        source = find_case_insensitive(files.source);
        if (!source) {
            error = "cannot read the source " + files.source;
            return false;
        }
    } else {
        const std::string folder = folder_of(listing_.path());
        // Candidates in order of preference; the first that exists wins. If none does, `source`
        // stays empty and the listing stands in for it.
        std::vector<std::string> names;
        if (!listing_.source_name().empty()) names.push_back(listing_.source_name());
        if (std::string h = header_source(listing_text); !h.empty()) names.push_back(folder + h);
        for (const char* ext : {".s", ".asm"}) names.push_back(base_name(program_) + ext);
        for (const std::string& n : names)
            if ((source = find_case_insensitive(n))) break;
    }
    attach_source(listing_text, source);
    return true;
}

bool Program::load_source(Machine& m, std::string& error) {
    assembler::SourceResult r = assembler::assemble_file(program_);
    // Stored before the result is tested, so the diagnostics can be read after a failed assembly
    // as well as after a good one.
    diagnostics_ = std::move(r.diagnostics);
    if (!r.ok()) {
        error = r.errors == 1 && diagnostics_.size() == 1 && diagnostics_[0].line == 0
                    ? "cannot read the source " + program_
                    : "the source " + program_ + " has " + std::to_string(r.errors) + (r.errors == 1 ? " error" : " errors");
        return false;
    }
    const bool was = m.restore;
    load_srecord_text(m, assembler::srecords(r.image, r.start.value_or(0)), true);
    m.restore = was;
    const LoadedImage image = loaded_image(m);
    listing_.build(r.listing, ListingLayout::standard, &image);
    attach_source(r.listing, program_);
    return true;
}

void Program::attach_source(const std::string& listing_text, const std::optional<std::string>& source) {
    labels_.build(listing_, listing_text);
    std::optional<std::string> text = source ? read_file(*source) : std::nullopt;

    // Line numbers of the listing, when they fit the source.
    line_by_entry_.assign(listing_.size(), 0);
    std::size_t source_count = text ? line_starts(*text).size() : 0;
    bool numbered = text.has_value();
    for (std::size_t n = 0; n < listing_.size() && numbered; ++n) {
        const int line = listing_line_number(listing_.line(n), listing_.layout());
        numbered = line > 0 && std::size_t(line) <= source_count;
        line_by_entry_[n] = line;
    }
    if (numbered) {
        source_ = *source;
        source_text_ = std::move(*text);
    } else {  // the listing itself, each code line where it stands
        // (a listing made from an ELF program's line table is no file a client could open)
        if (listing_.source_name().empty() && !is_elf_file(listing_.path())) source_ = listing_.path();
        source_text_ = listing_text;
        source_is_listing_ = true;
        // The count of line starts at or before an entry's offset is its 1-based line: with starts
        // {0, 10, 25}, offset 10 gives 2.
        const std::vector<std::size_t> starts = line_starts(source_text_);
        for (std::size_t n = 0; n < listing_.size(); ++n)
            line_by_entry_[n] = int(std::upper_bound(starts.begin(), starts.end(), listing_.offset(n)) - starts.begin());
    }
    source_starts_ = line_starts(source_text_);
    for (std::size_t n = 0; n < listing_.size(); ++n)
        if (!data_line(listing_.line(n), listing_.layout())) code_lines_.emplace_back(line_by_entry_[n], listing_.address(n));
    // The first entry of each line gives its address.
    std::stable_sort(code_lines_.begin(), code_lines_.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The stable sort kept listing order within a line, so unique leaves the earliest entry: of
    // (5, 0x100) and (5, 0x103) the first remains.
    code_lines_.erase(std::unique(code_lines_.begin(), code_lines_.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                      code_lines_.end());
}

int Program::line_of(uint16_t addr) const {
    const int n = listing_.search_for(addr);
    return n < 0 ? 0 : line_by_entry_[std::size_t(n)];
}

std::optional<Program::LineAddress> Program::code_at_or_after(int line) const {
    auto it = std::lower_bound(code_lines_.begin(), code_lines_.end(), line,
                               [](const std::pair<int, uint16_t>& e, int l) { return e.first < l; });
    if (it == code_lines_.end()) return std::nullopt;
    return LineAddress{it->first, it->second};
}

std::string_view Program::source_line(int line) const {
    if (line < 1 || std::size_t(line) > source_starts_.size()) return {};
    const std::size_t start = source_starts_[std::size_t(line - 1)];
    std::size_t end = source_text_.find('\n', start);
    if (end == std::string::npos) end = source_text_.size();
    // The view points into source_text_, so it must not be kept across another load.
    std::string_view s(source_text_.data() + start, end - start);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
}

}  // namespace korvu::debug
