/*
 * Turns assembly source text into a memory image, a symbol table, a listing and diagnostics by
 * running the same lines twice. Pass one settles the symbols' values and the choice between direct
 * and extended addressing; pass two starts again from address 0, uses those results and fills the
 * image, the listing and the diagnostics. Each line goes through process_line, which splits it
 * into fields and hands it to a conditional, directive, macro or instruction handler, whose bytes
 * meet in emit. Includes and macro calls re-enter process_line, so nested levels share the
 * position, the condition stack and the location counter. Both passes must take the same lines and
 * give a statement the same size, or the addresses of pass one no longer hold in pass two.
 */
#include "assembler/source_assembler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "assembler/asm_table.h"
#include "assembler/expression.h"
#include "assembler/source_listing.h"
#include "platform/whole_file.h"

namespace korvu::assembler {

std::string Diagnostic::format() const {
    const std::string where = line == 0 ? file : file + ":" + std::to_string(line) + ":" + std::to_string(column);
    return where + (warning ? ": warning: " : ": error: ") + text;
}

namespace {

// expand refuses a call met at this depth, so a macro that calls itself stops after sixteen
// levels.
constexpr int max_macro_depth = 16;
// Lines one pass may assemble, includes and macro expansions counted: a source whose includes or
// macros multiply beyond any real program's stops here instead of running for ever.
constexpr std::size_t max_lines = 250'000;  // 64 K of memory holds no more than 65,536 statements

bool blank(char c) { return c == ' ' || c == '\t'; }
std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for a negative argument, which a byte above $7F
    // becomes where char is signed.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
// Shows the low 16 bits only, filling the digits from the right: $12345 gives "$2345" and -1 gives
// "$FFFF".
std::string hex4(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "$0000";
    for (int i = 0; i < 4; ++i) s[std::size_t(4 - i)] = digits[(v >> (4 * i)) & 15];
    return s;
}

// A source or include from the file system: a regular file of at most 16 MiB.
std::optional<std::string> read_from_disk(const std::string& path) {
    std::string text, reason;
    // The reason for a failure is dropped here; the callers know only that the path could not be
    // read and word their own message.
    if (platform::read_bounded(path, text, reason) != platform::WholeRead::ok) return std::nullopt;
    return text;
}

// The lines are views into text, so the object must stay where it is and text must not change once
// split_lines has run. files_ therefore holds it through a unique_ptr.
struct SourceFile {
    std::string path;
    std::string text;
    std::vector<std::string_view> lines;  // without their line ends
};

// Accepts LF and CR LF ends. "a\r\nb\n" gives the two lines "a" and "b": the last line end leaves
// nothing behind it, so no empty third line appears.
void split_lines(SourceFile& f) {
    std::string_view t = f.text;
    while (!t.empty()) {
        std::size_t nl = t.find('\n');
        // For a last line without a line end nl is npos, and substr then takes all that is left.
        std::string_view line = t.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f.lines.push_back(line);
        if (nl == std::string_view::npos) break;
        t.remove_prefix(nl + 1);
    }
    // A DOS end-of-file mark ends the text.
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        // The text before the mark on its own line is kept, and the lines after it are dropped.
        std::size_t eof = f.lines[i].find('\x1a');
        if (eof != std::string_view::npos) {
            f.lines[i] = f.lines[i].substr(0, eof);
            f.lines.resize(i + 1);
            break;
        }
    }
}

// Where a line came from.
struct Loc {
    int file = 0;
    int line = 0;  // 1-based
};

// Text of one field with the column of each of its characters (0-based in the line).
struct Field {
    std::string text;
    std::vector<int> cols;
    // An index past the end gives the last character's column, so an error about something absent,
    // such as the value after a final comma, still points into the operand. An empty field gives
    // 0.
    int col(std::size_t i) const { return cols.empty() ? 0 : cols[std::min(i, cols.size() - 1)]; }
    void add(char c, int column) {
        text += c;
        cols.push_back(column);
    }
};

// Symbols live through both passes, and pass tells how fresh the entry is. An entry stamped with
// the current pass was defined above the present line; one still stamped 1 during pass two is a
// forward reference with its pass-one value.
struct Symbol {
    int32_t value = 0;
    int pass = 0;         // the pass that last defined it
    bool known = false;   // its value was known when it was defined
    bool label = false;
    bool redefinable = false;  // SET
    Loc where;
};

// body and where run in parallel: where[k] is the place body[k] was written, which expand uses for
// messages. The two must grow together.
struct Macro {
    std::vector<std::string> body;
    std::vector<Loc> where;
};

// One open #IF. parent is fixed when the conditional opens, so the innermost entry alone tells
// whether lines are assembled, and #ELSE can flip taking without looking further out.
struct Condition {
    bool taking = true;    // its lines are assembled
    bool parent = true;    // the lines around it are
    bool seen_else = false;
    Loc where;
    int column = 0;
};

// none means the word is no directive and may be a macro or a mnemonic; ignored covers listing
// controls, which are accepted and have no effect.
enum class Directive {
    none, org, equ, set, fcb, fdb, fcc, rmb, zmb, fill, end, ignored, include, macro, endm,
    ifdef, ifndef, if_, else_, endif,
};

struct DirectiveName {
    const char* name;
    Directive d;
};

// Names are in lower case because find_directive compares exactly and its caller passes a lowered
// word. Several spellings may share one directive, as "fcb" and "db" do.
constexpr DirectiveName directive_names[] = {
    {"org", Directive::org},       {"equ", Directive::equ},         {"set", Directive::set},
    {"fcb", Directive::fcb},       {"db", Directive::fcb},          {"fdb", Directive::fdb},
    {"dw", Directive::fdb},        {"fcc", Directive::fcc},         {"rmb", Directive::rmb},
    {"ds", Directive::rmb},        {"bsz", Directive::zmb},         {"zmb", Directive::zmb},
    {"fill", Directive::fill},     {"end", Directive::end},         {"opt", Directive::ignored},
    {"page", Directive::ignored},  {"nam", Directive::ignored},     {"ttl", Directive::ignored},
    {"spc", Directive::ignored},   {"include", Directive::include}, {"#include", Directive::include},
    {"macro", Directive::macro},   {"endm", Directive::endm},       {"#ifdef", Directive::ifdef},
    {"ifdef", Directive::ifdef},   {"#ifndef", Directive::ifndef},  {"ifndef", Directive::ifndef},
    {"#if", Directive::if_},       {"if", Directive::if_},          {"#else", Directive::else_},
    {"else", Directive::else_},    {"#endif", Directive::endif},    {"endif", Directive::endif},
    {"endc", Directive::endif},
};

Directive find_directive(std::string_view op) {
    for (const DirectiveName& d : directive_names)
        if (op == d.name) return d.d;
    return Directive::none;
}

// process_line handles these even where lines are being skipped, since an inner #IF must still be
// matched with its own #ENDIF.
bool is_conditional(Directive d) {
    return d == Directive::ifdef || d == Directive::ifndef || d == Directive::if_ || d == Directive::else_ ||
           d == Directive::endif;
}

// Operations of other assemblers' dialects that korvu-as does not take, with what they are.
struct Foreign {
    const char* name;
    const char* what;
};
// Used only to word the message in unknown(); an entry here does not make the name accepted. Names
// are compared in lower case.
constexpr Foreign foreign_directives[] = {
    {"#ram", "a segment directive"},   {"#rom", "a segment directive"},
    {"#data", "a segment directive"},  {"#vectors", "a segment directive"},
    {"#seg", "a segment directive"},   {"proc", "a procedure directive"},
    {"mreq", "a macro argument check"}, {"mstr", "a macro string directive"},
    {"mdef", "a macro default directive"}, {"section", "a section directive"},
    {"xdef", "a linker directive"},    {"xref", "a linker directive"},
    {"#message", "a message directive"}, {"#error", "an error directive"},
};

// One object does one run: run() moves the result out, and the symbols and size choices it gathers
// belong to that source.
class Assembler {
public:
    explicit Assembler(const SourceOptions& o) : opt_(o) {
        // A caller's reader takes the place of the disk for the main file and the includes alike;
        // without one the file system is used.
        if (!opt_.read) opt_.read = read_from_disk;
    }

    // The main file becomes file 0, which run_pass relies on. Given text is taken as it is and
    // path then only names it; otherwise the path is read, and a failure ends the run with a
    // single error before any pass.
    SourceResult run(const std::string& path, std::optional<std::string> text) {
        if (text) {
            add_file(path, std::move(*text));
        } else if (std::optional<std::string> t = opt_.read(path)) {
            add_file(path, std::move(*t));
        } else {
            res_.diagnostics.push_back({path, 0, 0, false, "cannot read the source file"});
            res_.errors = 1;
            return std::move(res_);
        }
        // symbols_, choices_ and the loaded files are carried from the first pass to the second;
        // run_pass resets the rest.
        for (pass_ = 1; pass_ <= 2; ++pass_) run_pass();
        // Symbols that pass two did not define again are left out of the result.
        for (const auto& [name, s] : symbols_)
            if (s.pass == 2) res_.symbols.push_back({name, s.value, s.label});
        // The map has no fixed order, so sorting keeps the output the same from run to run.
        std::sort(res_.symbols.begin(), res_.symbols.end(),
                  [](const AsmSymbol& a, const AsmSymbol& b) { return a.name < b.name; });
        res_.listing = std::move(listing_).text();
        return std::move(res_);
    }

private:
    // --- files -------------------------------------------------------------------------
    int add_file(const std::string& path, std::string text) {
        auto f = std::make_unique<SourceFile>();
        f->path = path;
        f->text = std::move(text);
        // Split only after the text has reached its final place, because the lines point into it.
        split_lines(*f);
        files_.push_back(std::move(f));
        file_index_[path] = int(files_.size() - 1);
        return int(files_.size() - 1);
    }

    // The file an include names, looked for beside the including file, then in each -I folder.
    std::optional<int> find_include(const std::string& name, int from) {
        namespace fs = std::filesystem;
        // Candidates are tried in order and the first that can be read wins. An absolute name has
        // just the one candidate.
        std::vector<std::string> candidates;
        if (fs::path(name).is_absolute()) {
            candidates.push_back(name);
        } else {
            // A relative name starts from the including file's folder, not the main file's. With
            // "src/a.asm" including "../lib/b.asm" the first candidate is "lib/b.asm".
            candidates.push_back((fs::path(files_[std::size_t(from)]->path).parent_path() / name).lexically_normal().string());
            for (const std::string& dir : opt_.include_dirs)
                candidates.push_back((fs::path(dir) / name).lexically_normal().string());
        }
        for (const std::string& c : candidates) {
            // A file already loaded is reused under its normalized path, so pass two works on the
            // same text as pass one even if the disk changed in between.
            auto known = file_index_.find(c);
            if (known != file_index_.end()) return known->second;
            if (std::optional<std::string> t = opt_.read(c)) return add_file(c, std::move(*t));
        }
        return std::nullopt;
    }

    // --- diagnostics -------------------------------------------------------------------
    void report(const Loc& at, int column, bool warning, std::string text) {
        // Pass one is silent. A forward reference is still unknown there, and an error that lasts
        // comes up again in pass two, so it is reported once.
        if (pass_ != 2) return;
        // Columns are 0-based inside the assembler and 1-based in a diagnostic.
        res_.diagnostics.push_back({files_[std::size_t(at.file)]->path, at.line, column + 1, warning, std::move(text)});
        ++(warning ? res_.warnings : res_.errors);
    }
    void error(int column, std::string text) { report(loc_, column, false, std::move(text)); }
    void warning(int column, std::string text) { report(loc_, column, true, std::move(text)); }

    // --- passes --------------------------------------------------------------------------
    void run_pass() {
        // Both passes start from the same state. Macros are forgotten too, so that a macro called
        // above its definition is unknown in both passes instead of expanding only in the second.
        pc_ = 0;
        ended_ = false;
        wrapped_ = false;
        lines_ = 0;
        ordinal_ = 0;
        conds_.clear();
        macros_.clear();
        recording_ = nullptr;
        include_stack_.clear();
        define_options();
        process_file(0, 0);
        // Conditions are checked at the end of the pass and not of each file, so an #IF opened in
        // an include may be closed by the file that includes it.
        for (const Condition& c : conds_) report(c.where, c.column, false, "missing #ENDIF for this conditional");
        if (recording_) report(recording_where_, 0, false, "missing ENDM for macro '" + recording_name_ + "'");
        if (pass_ == 2 && res_.image.empty()) res_.image.shrink_to_fit();
    }

    void define_options() {
        // Runs in both passes, so that a -D symbol carries the current pass's stamp and #IFDEF
        // sees it from the first line.
        for (const auto& [name, value] : opt_.defines) {
            // An empty value counts as 1. The lookup knows no names, so a value cannot refer to
            // another symbol.
            const ExprResult v = evaluate(value.empty() ? "1" : value, 0, [](std::string_view) { return std::nullopt; });
            Symbol& s = symbols_[name];
            // Pass 0 means the entry was just created, so the name is added to its folded list
            // only once.
            if (s.pass == 0) folded_[lower(name)].push_back(name);
            s.value = v.value;
            s.pass = pass_;
            s.known = true;
            // SET may change a -D symbol, while EQU or a label of the same name is an error, as
            // define() needs both sides to be redefinable.
            s.redefinable = true;
        }
    }

    // Leaves loc_ on the last line it took; include() puts the caller's position back. Since
    // ended_ is tested at each level, END in an include ends the whole source.
    void process_file(int file, int depth) {
        include_stack_.push_back(file);
        const SourceFile& f = *files_[std::size_t(file)];
        for (std::size_t i = 0; i < f.lines.size() && !ended_; ++i) {
            loc_ = {file, int(i + 1)};
            // Lines of includes keep the number of the main-file line that brought them in, and
            // the listing uses that number.
            if (depth == 0) main_line_ = int(i + 1);
            process_line(f.lines[i], depth, 0);
        }
        include_stack_.pop_back();
    }

    bool active() const { return conds_.empty() || (conds_.back().taking && conds_.back().parent); }

    // --- one line ----------------------------------------------------------------------
    struct Fields {
        std::string label;
        int label_col = 0;
        std::string op;  // as written
        int op_col = 0;
        std::size_t rest = 0;  // where the text after the operation starts
    };

    // For "LOOP: LDAA #5" this gives the label "LOOP", the operation "LDAA" at column 6 and rest =
    // 10. Text in the first column is a label, so an operation needs an indent.
    static Fields split_fields(std::string_view line) {
        Fields f;
        std::size_t i = 0;
        const std::size_t n = line.size();
        // "#" is excepted so that "#IF" and its like can stand in the first column and still be
        // read as operations.
        if (n > 0 && !blank(line[0]) && line[0] != '#') {
            while (i < n && !blank(line[i]) && line[i] != ':' && line[i] != ';') ++i;
            f.label = std::string(line.substr(0, i));
            if (i < n && line[i] == ':') ++i;
        }
        for (;;) {
            while (i < n && blank(line[i])) ++i;
            // A comment, after a label or indented.
            if (i >= n || line[i] == ';' || line[i] == '*') {
                // "*" opens a comment only here, where a field would begin; inside an operand it
                // is left for the expression.
                f.rest = n;
                return f;
            }
            const std::size_t start = i;
            while (i < n && !blank(line[i]) && line[i] != ';') ++i;
            std::string_view word = line.substr(start, i - start);
            // A label written indented, with its colon.
            if (f.label.empty() && word.size() > 1 && word.back() == ':' && symbol_start(word[0])) {
                // After an indented label the loop goes round once more for the operation. The
                // test for an empty label lets this happen just once.
                f.label = std::string(word.substr(0, word.size() - 1));
                f.label_col = int(start);
                continue;
            }
            f.op = std::string(word);
            f.op_col = int(start);
            f.rest = i;
            return f;
        }
    }

    // The operand field: from its first character to the first blank, where blanks after a comma
    // or before one do not end it, and a character after "'" is itself. ";" ends it.
    static Field operand_field(std::string_view line, std::size_t i) {
        Field f;
        const std::size_t n = line.size();
        while (i < n && blank(line[i])) ++i;
        // The blanks around commas are dropped, but each kept character remembers its real column.
        // "$10, X store" gives "$10,X" with X at its place in the line, and "store" is left out.
        while (i < n) {
            const char c = line[i];
            if (c == ';') break;
            if (c == '\'') {
                const std::size_t end = character_constant_end(line, i);
                for (; i < end; ++i) f.add(line[i], int(i));
                continue;
            }
            if (blank(c)) {
                std::size_t j = i;
                while (j < n && blank(line[j])) ++j;
                // Decides whether the blank ends the field: it does not when the last kept
                // character or the next one in the line is a comma.
                if ((!f.text.empty() && f.text.back() == ',') || (j < n && line[j] == ',')) {
                    i = j;
                    continue;
                }
                break;
            }
            f.add(c, int(i));
            ++i;
        }
        return f;
    }

    // The order of the tests matters: recording comes before conditionals, conditionals before the
    // skipping of inactive lines, and labels are defined before the operation moves the location
    // counter.
    void process_line(std::string_view line, int depth, int macro_depth) {
        // Recorded, skipped and comment lines count as well. Both passes count alike and so stop
        // at the same line.
        if (++lines_ > max_lines) {
            error(0, "more than " + std::to_string(max_lines) + " lines to assemble (includes and macros counted)");
            ended_ = true;
            return;
        }
        // While a macro is recorded its lines are stored untouched, conditionals included; those
        // are decided anew at each call. The first ENDM closes the recording, even if a MACRO line
        // stands in the body.
        if (recording_) {
            const Fields f = split_fields(line);
            if (lower(f.op) == "endm") {
                recording_ = nullptr;
            } else {
                recording_->body.emplace_back(line);
                recording_->where.push_back(loc_);
            }
            list_source(line);
            return;
        }
        if (line.empty() || line[0] == '*' || line[0] == ';') {
            list_source(line);
            return;
        }
        Fields f = split_fields(line);
        const std::string op = lower(f.op);
        const Directive d = find_directive(op);
        // Taken before the test of active(), otherwise an #ENDIF in a skipped part would be missed
        // and the rest of the source skipped with it.
        if (is_conditional(d)) {
            conditional(d, line, f);
            list_source(line);
            return;
        }
        if (!active()) {
            list_source(line);
            return;
        }
        // Stays at the statement's first byte while pc_ moves on, so expressions and branch
        // distances in one line share one base address.
        line_start_ = pc_;
        line_text_ = line;
        line_bytes_.clear();
        show_address_ = false;
        shown_value_.reset();

        if (d == Directive::macro) {
            if (f.label.empty()) {
                error(f.op_col, "MACRO needs a name in the label field");
            } else {
                recording_name_ = f.label;
                recording_where_ = loc_;
                // A later definition of the same name, in whatever case, replaces the earlier one
                // from here on.
                Macro& m = macros_[lower(f.label)];
                m = Macro{};
                // The pointer stays good while other macros are added, because unordered_map does
                // not move its elements.
                recording_ = &m;
                if (!operand_field(line, f.rest).text.empty() && pass_ == 2)
                    warning(f.op_col, "macro parameters are numbered \\1..\\9; the names after MACRO are ignored");
            }
            list_source(line);
            return;
        }
        if (d == Directive::endm) {
            error(f.op_col, "ENDM without MACRO");
            list_source(line);
            return;
        }

        const bool defines_by_value = d == Directive::equ || d == Directive::set;
        // The label takes the address before the operation acts: on an ORG line it names the old
        // location, on an RMB line the first reserved byte. EQU and SET labels get their value
        // from the operand instead.
        if (!f.label.empty() && !defines_by_value && d != Directive::macro) define_label(f);

        // Directives win over macros of the same name, and macros win over instructions, so a
        // macro can stand in for a mnemonic.
        const auto macro = macros_.find(op);
        if (d == Directive::include) {
            // The line is listed before the nested lines are run, because they reuse line_text_,
            // line_bytes_ and the other per-line state.
            list_line();
            include(line, f, depth);
            return;
        }
        if (d != Directive::none) {
            directive(d, line, f, depth);
        } else if (macro != macros_.end() && !op.empty()) {
            list_line();
            expand(macro->second, line, f, depth, macro_depth);
            return;
        } else if (!f.op.empty()) {
            instruction(op, line, f);
        } else {
            show_address_ = !f.label.empty();  // the address a label alone names
        }
        list_line();
    }

    void define_label(const Fields& f) {
        if (f.label.find('@') != std::string::npos) {
            error(f.label_col, "'" + f.label + "': local labels with '@' are of another assembler dialect, not taken by korvu-as");
            return;
        }
        if (!valid_symbol(f.label)) {
            error(f.label_col, "bad label '" + f.label + "'");
            return;
        }
        // pc_ is known in both passes, so a label is stored as known and cannot be redefined
        // within a pass.
        define(f.label, f.label_col, int32_t(pc_), true, true, false);
    }

    // Depends on the short circuit: s[0] may only be read once s is known not to be empty.
    static bool valid_symbol(std::string_view s) {
        if (s.empty() || !symbol_start(s[0])) return false;
        return std::all_of(s.begin(), s.end(), symbol_char);
    }

    // The first definition in a pass stands, and a second is an error unless both are redefinable.
    // SET followed by EQU is refused, and so is EQU followed by SET.
    void define(const std::string& name, int column, int32_t value, bool known, bool label, bool redefinable) {
        auto [it, fresh] = symbols_.try_emplace(name);
        Symbol& s = it->second;
        if (fresh) folded_[lower(name)].push_back(name);
        if (!fresh && s.pass == pass_ && !(s.redefinable && redefinable)) {
            const SourceFile& file = *files_[std::size_t(s.where.file)];
            const std::string where = s.where.line == 0        ? "by -D"
                                      : s.where.file == loc_.file ? "line " + std::to_string(s.where.line)
                                                                  : file.path + ":" + std::to_string(s.where.line);
            error(column, "symbol '" + name + "' is already defined (" + where + ")");
            return;
        }
        // Compares with pass one before the entry is overwritten. With "ORG LATER" above "LATER
        // EQU $200", pass one leaves the counter at 0 and pass two moves it, so a label after the
        // ORG is $0000 first and $0200 then, and is reported. SET symbols change by design and are
        // excepted.
        if (pass_ == 2 && !fresh && s.pass == 1 && s.known && known && s.value != value && !s.redefinable)
            error(column, "symbol '" + name + "' has a different value in the second pass (" + hex4(uint32_t(value)) +
                              ", was " + hex4(uint32_t(s.value)) + ")");
        s.value = value;
        s.pass = pass_;
        s.known = known;
        s.label = label;
        // An unknown value is stored too: the name then counts as defined for #IFDEF and for
        // duplicates while lookup still gives nothing.
        s.redefinable = redefinable;
        s.where = loc_;
    }

    // A symbol's value as an expression sees it. In pass one only what this pass has already
    // defined is known; in pass two every symbol of pass one is. For conditions, only what is
    // defined above the line, in either pass, so that both passes take the same lines.
    std::optional<int32_t> lookup(std::string_view name, bool above_only, int column) {
        // The exact spelling comes first. Another case is accepted only when a single spelling
        // exists: with both "Loop" and "LOOP" defined, "loop" stays undefined.
        auto it = symbols_.find(std::string(name));
        if (it == symbols_.end()) {
            auto folded = folded_.find(lower(name));
            if (folded == folded_.end() || folded->second.size() != 1) return std::nullopt;
            it = symbols_.find(folded->second.front());
            if (it == symbols_.end()) return std::nullopt;
            warning(column, "symbol '" + std::string(name) + "' taken as '" + it->first + "' (the case differs)");
        }
        const Symbol& s = it->second;
        if (!s.known) return std::nullopt;
        // In pass two a forward reference passes this test with its pass-one value, unless
        // above_only asks for symbols already defined in this pass.
        if ((pass_ == 1 || above_only) && s.pass != pass_) return std::nullopt;
        return s.value;
    }

    // Evaluates an operand expression; reports its error and, in pass two, an undefined symbol.
    ExprResult eval(const Field& f, std::size_t from, std::size_t to, bool above_only = false) {
        const std::string_view text = std::string_view(f.text).substr(from, to - from);
        ExprResult r = evaluate(text, int32_t(line_start_), [&](std::string_view name) {
            // Turns the name's position into a column. This relies on evaluate handing over views
            // into text itself and not copies.
            const std::size_t at = std::size_t(name.data() - text.data()) + from;
            return lookup(name, above_only, f.col(at));
        });
        if (!r.error.empty())
            error(f.col(from + r.error_at), r.error);
        else if (!r.known)
            error(f.col(from + r.undefined_at), "undefined symbol '" + r.undefined + "'");
        return r;
    }
    ExprResult eval(const Field& f) { return eval(f, 0, f.text.size()); }

    // --- conditionals --------------------------------------------------------------------
    void conditional(Directive d, std::string_view line, const Fields& f) {
        if (d == Directive::else_ || d == Directive::endif) {
            if (conds_.empty()) {
                error(f.op_col, upper(f.op) + " without #IF");
                return;
            }
            if (d == Directive::endif) {
                conds_.pop_back();
                return;
            }
            // Flips taking even in a part skipped by an outer condition; active() also asks for
            // parent, so nothing gets assembled there.
            Condition& c = conds_.back();
            if (c.seen_else) error(f.op_col, "second #ELSE for one #IF");
            c.seen_else = true;
            c.taking = !c.taking;
            return;
        }
        Condition c;
        c.parent = active();
        c.where = loc_;
        c.column = f.op_col;
        const Field operand = operand_field(line, f.rest);
        // In a skipped part the operand is not looked at, so names undefined there cause no
        // errors. The entry is still pushed, for its #ENDIF to remove.
        if (c.parent) {
            if (operand.text.empty()) {
                error(f.op_col, upper(f.op) + " needs " + (d == Directive::if_ ? "an expression" : "a symbol"));
                c.taking = false;
            } else if (d == Directive::if_) {
                const ExprResult r = eval(operand, 0, operand.text.size(), true);
                // An expression with an error or an undefined symbol counts as false, so the #ELSE
                // part is the one assembled.
                c.taking = r.error.empty() && r.known && r.value != 0;
            } else {
                const auto it = symbols_.find(operand.text);
                // Only a definition above this line counts, and in the exact case. Without the
                // pass test, a symbol defined further down would be missing in pass one and
                // present in pass two.
                const bool defined = it != symbols_.end() && it->second.pass == pass_;
                c.taking = defined == (d == Directive::ifdef);
            }
        }
        conds_.push_back(c);
    }

    // --- macros --------------------------------------------------------------------------
    void expand(const Macro& m, std::string_view line, const Fields& f, int depth, int macro_depth) {
        // The macro's lines go through process_line as if typed in place of the call, so they may
        // hold labels, conditionals, includes and further calls.
        if (macro_depth >= max_macro_depth) {
            error(f.op_col, "macro calls nested too deeply (more than " + std::to_string(max_macro_depth) + ")");
            return;
        }
        const Field operand = operand_field(line, f.rest);
        std::vector<std::string> args;
        std::string arg;
        // Splits at commas outside character constants. "A,,B" gives three arguments with the
        // second empty, and a call without an operand gives none.
        for (std::size_t i = 0; i < operand.text.size(); ++i) {
            const char c = operand.text[i];
            if (c == ',') {
                args.push_back(arg);
                arg.clear();
            } else if (c == '\'') {
                const std::size_t end = character_constant_end(operand.text, i);
                arg += operand.text.substr(i, end - i);
                // The loop's own increment then steps past the constant, so the end must lie after
                // the quote or the loop would not advance.
                i = end - 1;
            } else {
                arg += c;
            }
        }
        if (!operand.text.empty()) args.push_back(arg);
        const Loc call = loc_;
        for (std::size_t k = 0; k < m.body.size() && !ended_; ++k) {
            std::string text;
            const std::string& body = m.body[k];
            for (std::size_t i = 0; i < body.size(); ++i) {
                // Only one digit is read: with "A" as the first argument, "\12" becomes "A2". "\0"
                // gives the number of arguments, and a number without an argument gives nothing.
                // Inserted text is not scanned again.
                if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '9') {
                    const std::size_t n = std::size_t(body[i + 1] - '0');
                    if (n == 0)
                        text += std::to_string(args.size());
                    else if (n <= args.size())
                        text += args[n - 1];
                    ++i;
                } else {
                    text += body[i];
                }
            }
            // Messages point at the line in the macro's definition, not at the call, and an
            // include in the body is looked for beside the file that defines the macro.
            loc_ = m.where[k];
            process_line(text, depth, macro_depth + 1);
        }
        loc_ = call;
    }

    // --- directives ----------------------------------------------------------------------
    void directive(Directive d, std::string_view line, const Fields& f, int depth) {
        // FCC reads the raw line itself, since its string may hold blanks, commas and semicolons
        // that would cut or change an operand field.
        const Field operand = d == Directive::fcc ? Field{} : operand_field(line, f.rest);
        const std::string name = upper(f.op);
        auto need_operand = [&]() {
            if (!operand.text.empty()) return true;
            error(f.op_col, name + " needs an operand");
            return false;
        };
        switch (d) {
        case Directive::org: {
            if (!need_operand()) return;
            const ExprResult r = eval(operand);
            // An address outside 0..$FFFF leaves the counter where it was.
            if (r.error.empty() && r.known && !fits(r.value, 16, operand, 0, true)) return;
            if (r.error.empty() && r.known) pc_ = uint32_t(r.value) & 0xFFFF;
            // The listing then shows the new address rather than the one before the ORG.
            line_start_ = pc_;
            show_address_ = true;
            return;
        }
        case Directive::equ:
        case Directive::set: {
            if (f.label.empty()) {
                error(f.op_col, name + " needs a label");
                return;
            }
            if (!valid_symbol(f.label)) {
                error(f.label_col, "bad label '" + f.label + "'");
                return;
            }
            if (!need_operand()) return;
            const ExprResult r = eval(operand);
            // With "A EQU B" above "B EQU 5", A is unknown in pass one and becomes 5 when pass two
            // reaches its line. A use of A further up still finds no value.
            define(f.label, f.label_col, r.value, r.error.empty() && r.known, false, d == Directive::set);
            shown_value_ = uint16_t(r.value);
            return;
        }
        case Directive::fcb:
        case Directive::fdb: {
            if (!need_operand()) return;
            const int bits = d == Directive::fcb ? 8 : 16;
            std::size_t from = 0;
            for (;;) {
                // Finds the end of one value, jumping over character constants so that a quoted
                // comma does not split it.
                std::size_t comma = from;
                while (comma < operand.text.size() && operand.text[comma] != ',')
                    comma = operand.text[comma] == '\'' ? character_constant_end(operand.text, comma) : comma + 1;
                comma = std::min(comma, operand.text.size());
                // "1,,3" and "1,2," each lack a value. A zero takes its place, so the addresses
                // that follow stay as the writer counted them.
                if (comma == from) {
                    error(operand.col(from), "missing value in " + name);
                    emit_value(0, bits);
                } else {
                    const ExprResult r = eval(operand, from, comma);
                    if (r.error.empty() && r.known) fits(r.value, bits, operand, from);
                    // Emitted even when the value is unknown or too large, because the statement's
                    // size must not depend on the pass.
                    emit_value(r.value, bits);
                }
                if (comma >= operand.text.size()) break;
                from = comma + 1;
            }
            return;
        }
        case Directive::fcc: fcc(line, f); return;
        case Directive::rmb:
        case Directive::zmb: {
            if (!need_operand()) return;
            const ExprResult r = eval(operand);
            if (!r.error.empty() || !r.known) return;
            // $10000 is allowed, as it is the whole address space; anything more, or a negative
            // count, reserves nothing.
            if (r.value < 0 || r.value > 0x10000) {
                error(operand.col(0), "bad count " + std::to_string(r.value) + " for " + name);
                return;
            }
            // RMB only moves the counter and leaves a gap in the image, while ZMB and BSZ write
            // real zeros.
            if (d == Directive::rmb)
                advance(uint32_t(r.value));
            else
                emit(std::vector<uint8_t>(std::size_t(r.value), 0));
            show_address_ = true;
            return;
        }
        case Directive::fill: {
            if (!need_operand()) return;
            const std::size_t comma = operand.text.find(',');
            if (comma == std::string::npos) {
                error(operand.col(0), "FILL needs a value and a count");
                return;
            }
            const ExprResult v = eval(operand, 0, comma);
            const ExprResult n = eval(operand, comma + 1, operand.text.size());
            // Only the count must be known, as it alone sets the size. A value still unknown in
            // pass one does no harm, and pass two writes the right one.
            if (!v.error.empty() || !n.error.empty() || !n.known) return;
            if (v.known) fits(v.value, 8, operand, 0);
            if (n.value < 0 || n.value > 0x10000) {
                error(operand.col(comma + 1), "bad count " + std::to_string(n.value) + " for FILL");
                return;
            }
            emit(std::vector<uint8_t>(std::size_t(n.value), uint8_t(v.value)));
            return;
        }
        case Directive::end: {
            if (!operand.text.empty()) {
                // Sources written for assemblers that take no start address put a comment there.
                const ExprResult r = evaluate(operand.text, int32_t(line_start_), [&](std::string_view n) {
                    return lookup(n, false, operand.col(0));
                });
                if (r.error.empty() && r.known && r.value >= 0 && r.value <= 0xFFFF) {
                    res_.start = uint16_t(r.value);
                    shown_value_ = uint16_t(r.value);
                } else {
                    warning(operand.col(0), "END's operand '" + operand.text + "' is not an address; taken as a comment");
                }
            }
            ended_ = true;
            return;
        }
        case Directive::include: include(line, f, depth); return;
        default: return;  // listing controls
        }
    }

    // The first character after the blanks is the delimiter, whatever it is: "FCC /it's/" emits
    // four bytes. Text after the closing delimiter is ignored, and an empty string emits nothing.
    void fcc(std::string_view line, const Fields& f) {
        std::size_t i = f.rest;
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) {
            error(f.op_col, "FCC needs a string");
            return;
        }
        const char delimiter = line[i];
        const std::size_t close = line.find(delimiter, i + 1);
        if (close == std::string_view::npos) {
            error(int(i), "unterminated string");
            return;
        }
        std::vector<uint8_t> bytes;
        for (std::size_t k = i + 1; k < close; ++k) bytes.push_back(uint8_t(line[k]));
        emit(bytes);
    }

    void include(std::string_view line, const Fields& f, int depth) {
        std::size_t i = f.rest;
        while (i < line.size() && blank(line[i])) ++i;
        std::string name;
        const int col = int(i);
        // Quotes and angle brackets only delimit the name; the search order is the same for both.
        // A bare name ends at a blank or a semicolon.
        if (i < line.size() && (line[i] == '"' || line[i] == '\'' || line[i] == '<')) {
            const char close = line[i] == '<' ? '>' : line[i];
            const std::size_t end = line.find(close, i + 1);
            if (end == std::string_view::npos) {
                error(col, "unterminated string");
                return;
            }
            name = std::string(line.substr(i + 1, end - i - 1));
        } else {
            while (i < line.size() && !blank(line[i]) && line[i] != ';') name += line[i++];
        }
        if (name.empty()) {
            error(f.op_col, "INCLUDE needs a file name");
            return;
        }
        const std::optional<int> file = find_include(name, loc_.file);
        if (!file) {
            error(col, "include file '" + name + "' not found");
            return;
        }
        // Looks only at files still open, so a file may be included many times one after another
        // but not from within itself.
        if (std::find(include_stack_.begin(), include_stack_.end(), *file) != include_stack_.end()) {
            error(col, "recursive include of '" + name + "'");
            return;
        }
        // The main file is at depth 0, so max_include_depth counts it as one of the open files.
        if (depth + 1 >= opt_.max_include_depth) {
            error(col, "includes nested too deeply (more than " + std::to_string(opt_.max_include_depth) + ")");
            return;
        }
        const Loc back = loc_;
        process_file(*file, depth + 1);
        loc_ = back;
    }

    // --- instructions --------------------------------------------------------------------
    void instruction(const std::string& op, std::string_view line, const Fields& f) {
        const Instructions* e = find_mnemonic(op);
        // The mnemonic table also holds entries of directive types, which are no instructions and
        // are treated here as unknown names.
        if (!e || e->type == dir_org || e->type == dir_fcb || e->type == dir_fcc || e->type == dir_fdb) {
            unknown(op, f);
            return;
        }
        const std::string name = upper(f.op);
        if (std::optional<Encoding> inh = encoding(*e, AsmMode::inherent)) {
            put_opcode(*inh);  // anything after it is a comment
            return;
        }
        if (is_bit_instruction(e->type)) {
            bits(*e, line, f, name);
            return;
        }
        const Field operand = operand_field(line, f.rest);
        if (operand.text.empty()) {
            error(f.op_col, name + " needs an operand");
            return;
        }
        if (e->type == branch) {
            // Catches "BNE 4,X" here for a clear message, before the comma reaches the expression.
            if (const std::optional<std::size_t> comma = index_comma(operand.text)) {
                const std::string reg = lower(operand.text.substr(*comma + 1));
                if (reg == "x" || reg == "y") {
                    error(operand.col(0), name + " has no indexed mode");
                    return;
                }
            }
            // Dereferenced without a test: a branch entry in the table must have a relative
            // encoding.
            const Encoding enc = *encoding(*e, AsmMode::relative);
            const ExprResult r = eval(operand);
            put_opcode(enc);
            put_branch(r, enc.length, operand, 0);
            return;
        }
        const std::string& t = operand.text;
        // JMP #label and JSR #label: the AS11 family takes the "#" for nothing and jumps to
        // the address, so korvu-as does too, with a warning.
        const bool jumps = op == "jmp" || op == "jsr";
        if (t[0] == '#' && jumps) {
            warning(operand.col(0), name + " has no immediate mode; '#' ignored, the operand taken as the address");
        } else if (t[0] == '#') {
            // A value too wide for the instruction is reported and its low bits are emitted: 300
            // in an 8-bit operand gives an error and the byte 44.
            const std::optional<Encoding> enc = encoding(*e, AsmMode::immediate);
            if (!enc) {
                error(operand.col(0), name + " has no immediate mode");
                return;
            }
            const ExprResult r = eval(operand, 1, t.size());
            if (r.error.empty() && r.known) fits(r.value, enc->operand_bytes * 8, operand, 1);
            put_opcode(*enc);
            emit_value(r.value, enc->operand_bytes * 8);
            return;
        }
        const std::optional<std::size_t> comma = index_comma(t);
        if (comma) {
            const std::string reg = lower(t.substr(*comma + 1));
            if (reg != "x" && reg != "y") {
                error(operand.col(*comma + 1), "bad index register '" + t.substr(*comma + 1) + "' (X or Y)");
                return;
            }
            const std::optional<Encoding> enc = encoding(*e, reg == "x" ? AsmMode::indexed_x : AsmMode::indexed_y);
            if (!enc) {
                error(operand.col(0), name + " has no indexed mode");
                return;
            }
            // Stays 0 for ",X", where nothing precedes the comma.
            int32_t offset = 0;
            if (*comma > 0) {
                const ExprResult r = eval(operand, 0, *comma);
                if (r.error.empty() && r.known && (r.value < 0 || r.value > 255)) {
                    error(operand.col(0), "offset " + std::to_string(r.value) + " does not fit in 0..255");
                }
                offset = r.value;
            }
            put_opcode(*enc);
            emit_value(offset, 8);
            return;
        }
        // Direct or extended: "<" forces direct, ">" extended; otherwise direct for an address
        // known in pass one below $100, where the instruction has the form.
        std::size_t from = t[0] == '#' ? 1 : 0;
        // Reached with neither immediate nor indexed operands. A leading "#" can only come from
        // JMP or JSR here, and from already skips it.
        std::optional<AsmMode> forced;
        if (t[0] == '<' || t[0] == '>') {
            forced = t[0] == '<' ? AsmMode::direct : AsmMode::extended;
            from = 1;
        }
        const ExprResult r = eval(operand, from, t.size());
        const std::optional<Encoding> direct = encoding(*e, AsmMode::direct);
        const std::optional<Encoding> extended = encoding(*e, AsmMode::extended);
        AsmMode mode;
        if (forced) {
            mode = *forced;
            if (!(mode == AsmMode::direct ? direct : extended)) {
                error(operand.col(0), name + " has no " + (mode == AsmMode::direct ? "direct" : "extended") + " mode");
                return;
            }
        } else {
            // In pass one a forward reference is unknown and so gets the extended form, even if
            // its address turns out to be below $100. Pass two keeps that form.
            const bool pick_direct = direct && r.error.empty() && r.known && r.value >= 0 && r.value <= 0xFF;
            mode = size_choice(pick_direct) ? AsmMode::direct : AsmMode::extended;
        }
        const Encoding enc = mode == AsmMode::direct ? *direct : *extended;
        // Checked against the form used, so "<$1234" is reported as not fitting in 8 bits.
        if (r.error.empty() && r.known) fits(r.value, mode == AsmMode::direct ? 8 : 16, operand, from, true);
        put_opcode(enc);
        emit_value(r.value, enc.operand_bytes * 8);
    }

    // The comma of ",X" or "N,Y" at the operand's end, or nothing.
    static std::optional<std::size_t> index_comma(const std::string& t) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < t.size();) {
            if (t[i] == '\'') {
                i = character_constant_end(t, i);
                continue;
            }
            if (t[i] == ',') found = i;
            ++i;
        }
        return found;
    }

    // Pass one decides direct or extended; pass two takes its decision, so that no statement
    // changes size between the passes.
    bool size_choice(bool direct) {
        // Statements are matched between the passes by their order alone, so a caller must reach
        // this the same number of times in both. Forced operands do not come here in either pass.
        const std::size_t n = ordinal_++;
        if (pass_ == 1) {
            choices_.push_back(direct);
            return direct;
        }
        return n < choices_.size() ? bool(choices_[n]) : direct;
    }

    // BSET/BCLR addr[,X|,Y] mask; BRSET/BRCLR addr[,X|,Y] mask target; fields apart by blanks or
    // commas, "#" before the mask allowed.
    void bits(const Instructions& e, std::string_view line, const Fields& f, const std::string& name) {
        // "BRSET 4,X #$80 LOOP" gives the tokens "4", "X", "#$80" and "LOOP"; "BSET $10 #1" gives
        // "$10" and "#1". The text after the last token allowed is never looked at.
        std::vector<Field> tokens;
        std::size_t i = f.rest;
        const bool branches = e.type == bit_branch;
        // At most address, register, mask and target; what follows them is a comment.
        const std::size_t most = branches ? 4 : 3;
        while (i < line.size() && blank(line[i])) ++i;
        if (i < line.size() && line[i] == ',') {  // ",X": offset 0
            Field zero;
            zero.add('0', int(i));
            tokens.push_back(std::move(zero));
        }
        while (i < line.size() && tokens.size() < most) {
            while (i < line.size() && (blank(line[i]) || line[i] == ',')) ++i;
            if (i >= line.size() || line[i] == ';') break;
            Field t;
            while (i < line.size() && !blank(line[i]) && line[i] != ',' && line[i] != ';') {
                const std::size_t end = line[i] == '\'' ? character_constant_end(line, i) : i + 1;
                for (; i < end; ++i) t.add(line[i], int(i));
            }
            tokens.push_back(std::move(t));
        }
        AsmMode mode = AsmMode::direct;
        // k is the mask's index: 1 without a register, 2 with one. A second token "X" or "Y" is
        // always taken as the register, so a mask symbol cannot have such a name here.
        std::size_t k = 1;
        if (tokens.size() > 1) {
            const std::string reg = lower(tokens[1].text);
            if (reg == "x" || reg == "y") {
                mode = reg == "x" ? AsmMode::indexed_x : AsmMode::indexed_y;
                k = 2;
            }
        }
        const std::size_t needed = k + (branches ? 2 : 1);
        if (tokens.size() < needed) {
            error(tokens.empty() ? f.op_col : tokens.back().col(0),
                  name + (branches ? " needs an address, a mask and a target" : " needs an address and a mask"));
            return;
        }
        // Dereferenced without a test: a bit instruction in the table must have direct, X and Y
        // encodings.
        const Encoding enc = *encoding(e, mode);
        const Field& address = tokens[0];
        std::size_t from = address.text[0] == '<' ? 1 : 0;
        if (address.text[0] == '#') {
            error(address.col(0), name + " takes an address, not an immediate value");
            return;
        }
        const ExprResult a = eval(address, from, address.text.size());
        if (a.error.empty() && a.known) {
            if (mode == AsmMode::direct) fits(a.value, 8, address, from, true);
            else if (a.value < 0 || a.value > 255) error(address.col(0), "offset " + std::to_string(a.value) + " does not fit in 0..255");
        }
        const Field& mask = tokens[k];
        const std::size_t mfrom = mask.text[0] == '#' ? 1 : 0;
        const ExprResult m = eval(mask, mfrom, mask.text.size());
        if (m.error.empty() && m.known) fits(m.value, 8, mask, mfrom);
        put_opcode(enc);
        emit_value(a.value, 8);
        emit_value(m.value, 8);
        if (branches) {
            // The bytes go out in the order opcode, address or offset, mask, branch distance, and
            // enc.length must cover them all, as the distance counts from the next instruction.
            const ExprResult target = eval(tokens[k + 1]);
            put_branch(target, enc.length, tokens[k + 1], 0);
        }
    }

    // Tries the known dialect names first, then the shape of the word, to give a more useful
    // message. Nothing is emitted, so the line takes no room in either pass.
    void unknown(const std::string& op, const Fields& f) {
        for (const Foreign& x : foreign_directives)
            if (op == x.name) {
                error(f.op_col, "'" + f.op + "' (" + x.what + " of another assembler dialect) is not taken by korvu-as");
                return;
            }
        if (!op.empty() && op[0] == '.') {
            error(f.op_col, "'" + f.op + "' is a directive of the GNU assembler's syntax, not Motorola's");
            return;
        }
        if (!op.empty() && op[0] == '@') {
            error(f.op_col, "'" + f.op + "': macro calls with '@' are of another assembler dialect, not taken by korvu-as");
            return;
        }
        // Catches words such as "lsra:4", but only if the part before the colon is a real
        // mnemonic.
        const std::size_t colon = op.find(':');
        if (colon != std::string::npos && colon > 0 && find_mnemonic(op.substr(0, colon))) {
            error(f.op_col, "'" + f.op + "': a repeat count after the mnemonic is of another assembler dialect, not taken by korvu-as");
            return;
        }
        error(f.op_col, "unknown mnemonic '" + f.op + "'");
    }

    // Reports a value that does not fit its field; true when it fits. Addresses and 16-bit
    // values take 0..$FFFF and the negative values down to -$8000; bytes -128..255, or for a
    // direct address 0..255.
    bool fits(int32_t v, int bits, const Field& f, std::size_t from, bool address = false) {
        // For 8 bits the range is -128..255, and for 16 bits -32768..65535. With address set the
        // lower bound is 0 in both widths.
        const int32_t lo = address ? 0 : -(1 << (bits - 1));
        const int32_t hi = (1 << bits) - 1;
        if (v >= lo && v <= hi) return true;
        error(f.col(from), "value " + std::to_string(v) + " (" + hex4(uint32_t(v)) + ") does not fit in " + std::to_string(bits) + " bits");
        return false;
    }

    void put_branch(const ExprResult& r, int length, const Field& f, std::size_t from) {
        // Distance from the byte after the instruction. A two-byte branch at $0100 to itself gives
        // $0100 - $0102 = -2, emitted as $FE; to $0182 it gives 128, reported as out of range by 1
        // byte.
        const int32_t offset = r.value - int32_t(line_start_ + uint32_t(length));
        if (r.error.empty() && r.known && pass_ == 2) {
            if (r.value < 0 || r.value > 0xFFFF)
                fits(r.value, 16, f, from, true);
            else if (offset > 127)
                error(f.col(from), "branch out of range by " + std::to_string(offset - 127) + " bytes");
            else if (offset < -128)
                error(f.col(from), "branch out of range by " + std::to_string(-128 - offset) + " bytes");
        }
        emit_value(offset, 8);
    }

    // --- output --------------------------------------------------------------------------
    void put_opcode(const Encoding& e) {
        // A prebyte of 0 means the encoding has none.
        if (e.prebyte) emit_value(e.prebyte, 8);
        emit_value(e.opcode, 8);
    }

    // High byte first, so $1234 becomes $12 $34. Any width other than 16 gives a single byte, and
    // higher bits are cut off without a message; callers check with fits.
    void emit_value(int32_t v, int bits) {
        if (bits == 16) {
            const uint8_t b[2] = {uint8_t(uint32_t(v) >> 8), uint8_t(v)};
            emit(std::vector<uint8_t>(b, b + 2));
        } else {
            emit(std::vector<uint8_t>(1, uint8_t(v)));
        }
    }

    // Moves the counter in both passes but stores bytes only in pass two, which is how pass one
    // finds the addresses.
    void emit(const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return;
        // Ending exactly at $10000 is allowed and fills the last byte. A block that goes beyond is
        // dropped whole, the counter wraps, and wrapped_ keeps the message from repeating in this
        // pass.
        if (pc_ + bytes.size() > 0x10000) {
            if (!wrapped_) error(0, "the code runs past $FFFF");
            wrapped_ = true;
            pc_ = (pc_ + uint32_t(bytes.size())) & 0xFFFF;
            return;
        }
        if (pass_ == 2) {
            std::vector<ImageChunk>& img = res_.image;
            // Bytes that follow on directly join the last chunk. Three bytes at $0100, then RMB 2
            // and one byte give a chunk at $0100 and another at $0105. Chunks stay in source order
            // and may overlap after an ORG backwards.
            if (img.empty() || uint32_t(img.back().address) + img.back().bytes.size() != pc_)
                img.push_back({uint16_t(pc_), {}});
            img.back().bytes.insert(img.back().bytes.end(), bytes.begin(), bytes.end());
            line_bytes_.insert(line_bytes_.end(), bytes.begin(), bytes.end());
        }
        pc_ += uint32_t(bytes.size());
    }

    void advance(uint32_t n) {
        if (pc_ + n > 0x10000) {
            error(0, "the location counter runs past $FFFF");
            pc_ = (pc_ + n) & 0xFFFF;
            return;
        }
        pc_ += n;
    }

    // For lines that produce nothing: comments, skipped parts, conditionals and macro definitions,
    // listed without address or bytes.
    void list_source(std::string_view line) {
        if (pass_ == 2) listing_.line(main_line_, std::nullopt, {}, line);
    }

    void list_line() {
        if (pass_ != 2) return;
        // A value shown by EQU, SET or END goes before the address. The address appears only if
        // the line emitted bytes or asked for it through show_address_.
        std::optional<uint16_t> shown;
        if (shown_value_) shown = shown_value_;
        else if (!line_bytes_.empty() || show_address_) shown = uint16_t(line_start_);
        listing_.line(main_line_, shown, line_bytes_, line_text_);
        line_bytes_.clear();
    }

    SourceOptions opt_;
    // The index is the file number in Loc. The pointers keep process_file's reference and the line
    // views good when an include makes the vector grow.
    std::vector<std::unique_ptr<SourceFile>> files_;
    std::unordered_map<std::string, int> file_index_;
    std::unordered_map<std::string, Symbol> symbols_;
    // Each name is entered once, when first defined, and stays for both passes; lookup uses it for
    // spellings that differ in case.
    std::unordered_map<std::string, std::vector<std::string>> folded_;  // lower case -> names
    std::unordered_map<std::string, Macro> macros_;                     // by lower-case name
    // Points into macros_ while a body is being recorded, and is null otherwise.
    Macro* recording_ = nullptr;
    std::string recording_name_;
    Loc recording_where_;
    std::vector<Condition> conds_;
    // The files open now, outermost first, for the test against recursive includes.
    std::vector<int> include_stack_;
    // Filled by pass one and read by pass two; ordinal_ is the position in it and starts from 0 in
    // each pass.
    std::vector<bool> choices_;
    std::size_t ordinal_ = 0;
    std::size_t lines_ = 0;
    int main_line_ = 0;  // the line of the main file being assembled, or that includes or calls
    int pass_ = 1;
    // Wider than 16 bits because it may stand at $10000, just past the last byte, after code that
    // fills memory to its end.
    uint32_t pc_ = 0;
    uint32_t line_start_ = 0;
    bool ended_ = false;
    bool wrapped_ = false;
    Loc loc_;
    std::vector<uint8_t> line_bytes_;
    bool show_address_ = false;
    std::optional<uint16_t> shown_value_;
    // For a macro line this views a string local to expand, so it must not be read after
    // process_line has returned.
    std::string_view line_text_;  // the line being assembled, as listed
    ListingWriter listing_;
    SourceResult res_;
};

}  // namespace

// Compares only the last four characters, in any case, so "PROG.ASM" counts, and so does the bare
// name ".asm".
bool is_source_file(std::string_view path) {
    if (path.size() < 4) return false;
    return lower(path.substr(path.size() - 4)) == ".asm";
}

// A fresh Assembler for each call, so no symbols or macros pass from one source to the next.
SourceResult assemble_file(const std::string& path, const SourceOptions& options) {
    return Assembler(options).run(path, std::nullopt);
}

// The path is not read, but it names the source in messages and its folder is where relative
// includes are looked for first.
SourceResult assemble_text(const std::string& path, std::string text, const SourceOptions& options) {
    return Assembler(options).run(path, std::move(text));
}

}  // namespace korvu::assembler
