// korvu-as: the two-pass assembler of Motorola's freeware syntax (the AS11 family).
//
// Exit status: 0 assembled (warnings allowed), 1 errors in the source or an output file that
// could not be written (no output file is written when the source has errors), 2 bad options.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "assembler/expression.h"
#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "loader/file_names.h"
#include "platform/atomic_file.h"

namespace {

namespace as = korvu::assembler;

constexpr int exit_ok = 0, exit_errors = 1, exit_usage = 2;

constexpr const char* usage_text =
    "usage: korvu-as [-o FILE.s19] [-l] [--listing=FILE] [-s] [-D NAME[=VALUE]]... [-I DIR]... FILE.asm\n"
    "  -o FILE         the S-records (default: the source's name with .s19)\n"
    "  -l              also write the listing, FILE.lst beside the S-records\n"
    "  --listing=FILE  write the listing to FILE\n"
    "  -s              the symbol table: at the end of the listing, or alone as FILE.sym\n"
    "  -D NAME[=VALUE] define NAME before the first line (VALUE an expression, default 1)\n"
    "  -I DIR          look for included files in DIR too (after the including file's folder)\n"
    "  --help, --version  this text; the version of KORVU\n"
    "Errors are written as FILE:LINE:COLUMN: error: TEXT (the first 100, then their count).\n";

// An empty `output` or `listing` means that the name is derived later, in assemble. `list` and
// `symbols` together decide where the symbol table goes.
struct Options {
    std::string source;
    std::string output;
    std::string listing;
    bool list = false;
    bool symbols = false;
    bool help = false;
    as::SourceOptions assembler;
};

// Fills `o` from left to right and stops at the first problem with its reason in `error`; `o` is
// then only partly filled and must not be used.
bool parse(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes both spellings: "-oout.s19" yields the rest of the same argument, "-o out.s19" the
        // next one, moving the loop's index past it. A following argument is taken even when it
        // begins with a dash.
        auto value = [&](std::string_view flag, std::string& out) {
            if (a.size() > flag.size()) {
                out = a.substr(flag.size());
                return true;
            }
            if (i + 1 >= args.size()) {
                error = std::string(flag) + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "-l") {
            o.list = true;
        } else if (a.rfind("--listing=", 0) == 0) {
            o.list = true;
            // 10 is the length of "--listing=", so the rest is the file name.
            o.listing = a.substr(10);
            if (o.listing.empty()) return error = "--listing= needs a file name", false;
        } else if (a == "-s") {
            o.symbols = true;
        } else if (a.rfind("-o", 0) == 0) {
            if (!value("-o", o.output)) return false;
        } else if (a.rfind("-I", 0) == 0) {
            std::string dir;
            if (!value("-I", dir)) return false;
            o.assembler.include_dirs.push_back(dir);
        } else if (a.rfind("-D", 0) == 0) {
            std::string def;
            if (!value("-D", def)) return false;
            // Split at the first equals sign, so any later one belongs to the value. Without a
            // sign the name is the whole text and the value stays empty.
            const std::size_t eq = def.find('=');
            std::string name = def.substr(0, eq);
            std::string val = eq == std::string::npos ? "" : def.substr(eq + 1);
            bool good = !name.empty() && as::symbol_start(name[0]);
            for (char c : name) good = good && as::symbol_char(c);
            if (!good) return error = "-D " + def + ": not a symbol name", false;
            if (eq != std::string::npos) {
                // Evaluated only to refuse a bad value early; the lookup finds no symbol, and the
                // text itself, not the result, is handed on. "NAME=" with nothing after it is
                // refused, whereas a plain "NAME" skips this test.
                const as::ExprResult r = as::evaluate(val, 0, [](std::string_view) { return std::nullopt; });
                if (!r.error.empty() || !r.known || val.empty()) return error = "-D " + def + ": bad value", false;
            }
            o.assembler.defines.emplace_back(name, val);
        } else if (a == "--") {
            // After "--" each argument is a source name, even one with a leading dash. The inner
            // loop uses the outer index, so the outer loop ends with it.
            for (++i; i < args.size(); ++i) {
                if (!o.source.empty()) return error = "one source file only", false;
                o.source = args[i];
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return error = "unknown option " + a, false;
        } else {
            if (!o.source.empty()) return error = "one source file only", false;
            o.source = a;
        }
    }
    // Help needs no source, but a bad option beside it is still an error.
    if (!o.help && o.source.empty()) return error = "no source file", false;
    return true;
}

bool write(const std::string& path, std::string_view text) {
    std::string why;
    if (korvu::write_file_atomically(path, text, &why)) return true;
    std::fprintf(stderr, "korvu-as: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// Diagnostics are printed before the result is tested, so that warnings appear for a successful
// run too. The S-records are written first: if the listing then fails, they stay on disk although
// the status is 1.
int assemble(const Options& o) {
    const as::SourceResult r = as::assemble_file(o.source, o.assembler);
    std::fputs(as::diagnostics_text(r).c_str(), stderr);
    if (!r.ok()) return exit_errors;

    const std::string base = korvu::base_name(o.source);
    const std::string s19 = o.output.empty() ? base + ".s19" : o.output;
    // A program without a start address gets 0 in its S-records.
    if (!write(s19, as::srecords(r.image, r.start.value_or(0)))) return exit_errors;
    if (o.list) {
        const std::string lst = o.listing.empty() ? korvu::listing_name(s19) : o.listing;
        std::string text = r.listing;
        if (o.symbols) text += as::symbol_table(r.symbols);
        if (!write(lst, text)) return exit_errors;
        // The listing index takes a listing whose time differs from its program's as stale.
        std::error_code ec;
        // Must follow both writes, since writing the listing would set a new time. A failure to
        // read or set the time is ignored and does not change the exit status.
        const auto when = std::filesystem::last_write_time(s19, ec);
        if (!ec) std::filesystem::last_write_time(lst, when, ec);
    } else if (o.symbols) {
        // Named after the source, even when -o names the S-records otherwise. The table's first
        // character, kept when it follows a listing, is dropped here; the text must not be empty,
        // or substr would throw.
        if (!write(base + ".sym", as::symbol_table(r.symbols).substr(1))) return exit_errors;
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (korvu::asks_version(argc, argv)) return korvu::print_version("korvu-as");
    Options o;
    std::string error;
    // Leaves out the program's name, so the parser sees the options alone.
    if (!parse(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
        std::fprintf(stderr, "korvu-as: %s\n%s", error.c_str(), usage_text);
        return exit_usage;
    }
    if (o.help) return korvu::platform::print_text("korvu-as", usage_text);
    return assemble(o);
}
