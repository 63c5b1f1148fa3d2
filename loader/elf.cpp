/*
 * Turns the bytes of a 68HC11 ELF program into an ElfProgram, then that into machine memory or a
 * listing. read_elf checks the header and reads the segments, where a fault ends the reading, then
 * takes what symbols and line rows it can get. map_elf runs the whole chain for a view: read,
 * choose the main source file, find it, render the listing text, build the index, define the
 * labels. load_elf needs the segments alone. Segments past $FFFF are refused, and symbols and line
 * rows past it are skipped.
 */
#include "loader/elf.h"

#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "cpu/format.h"
#include "loader/file_names.h"

namespace korvu {

namespace {

constexpr int machine_68hc11 = 70;  // EM_68HC11
constexpr std::size_t row_bytes = 6;  // object bytes a standard-layout line has room for
// A fifth digit would push the address, the bytes and the source out of their columns.
constexpr int widest_line = 9999;     // the standard layout's four-digit line numbers
// A full code row takes 10 characters for line number and address and 6 * 3 for the bytes, 28 in
// all, so padding to 29 cuts nothing and leaves a blank before the source.
constexpr std::size_t source_column = 29;  // where the standard layout's source text begins

struct ElfCloser {
    void operator()(Elf* e) const { elf_end(e); }
};
struct DwarfCloser {
    void operator()(Dwarf* d) const { dwarf_end(d); }
};

// An empty file gives an empty string, not nullopt: copying no characters sets a fail flag on `s`
// alone, which is not tested.
std::optional<std::string> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(s).str();
}

// A name a person wrote: the assembler's own local labels ("L0\001") are none.
bool printable_name(const char* name) {
    // elf_strptr gives null for a name offset it cannot resolve; such a symbol is dropped like an
    // unnamed one.
    if (name == nullptr || *name == '\0') return false;
    for (const char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < ' ' || static_cast<unsigned char>(*c) > '~') return false;
    return true;
}

// Copies the segments out of the file's bytes in program header order. On failure `p` may already
// hold some of them; read_elf then discards it.
bool read_segments(Elf* e, std::string_view bytes, ElfProgram& p, std::string& error) {
    std::size_t count = 0;
    if (elf_getphdrnum(e, &count) != 0) {
        error = "its program headers cannot be read";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(e, int(i), &ph)) {
            error = format("its program header %zu cannot be read", i);
            return false;
        }
        // A segment without file bytes only reserves memory, so there is nothing to load.
        if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
        // The offset is tested first so that the subtraction cannot wrap below zero.
        if (ph.p_offset > bytes.size() || ph.p_filesz > bytes.size() - ph.p_offset) {
            error = format("its segment %zu lies outside the file", i);
            return false;
        }
        // A segment at $F800 has 0x10000 - 0xF800 = 2048 bytes of room: 2048 fit, 2049 are
        // refused. The cast to 16 bits below relies on this.
        if (ph.p_paddr > 0xFFFF || ph.p_filesz > 0x10000 - ph.p_paddr) {
            error = format("its segment %zu (at $%llX, %llu bytes) runs past $FFFF", i,
                           static_cast<unsigned long long>(ph.p_paddr), static_cast<unsigned long long>(ph.p_filesz));
            return false;
        }
        ElfSegment s;
        s.address = uint16_t(ph.p_paddr);
        s.bytes.assign(bytes.begin() + std::ptrdiff_t(ph.p_offset), bytes.begin() + std::ptrdiff_t(ph.p_offset + ph.p_filesz));
        p.segments.push_back(std::move(s));
    }
    if (p.segments.empty()) {
        error = "it has no loadable segment";
        return false;
    }
    return true;
}

void read_symbols(Elf* e, ElfProgram& p) {
    for (Elf_Scn* scn = elf_nextscn(e, nullptr); scn; scn = elf_nextscn(e, scn)) {
        GElf_Shdr sh;
        // The entry size divides the section size below, so a zero must not get through.
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data) continue;
        const std::size_t n = sh.sh_size / sh.sh_entsize;
        // Entry 0 of an ELF symbol table is the reserved null symbol.
        for (std::size_t i = 1; i < n; ++i) {
            GElf_Sym sym;
            // The count comes from the section header; if the data holds fewer entries, reading
            // ends here with the symbols found so far.
            if (!gelf_getsym(data, int(i), &sym)) break;
            const int type = GELF_ST_TYPE(sym.st_info);
            // Section and file symbols label no place in the program, and undefined ones have no
            // address.
            if (type == STT_SECTION || type == STT_FILE || sym.st_shndx == SHN_UNDEF || sym.st_value > 0xFFFF) continue;
            const char* name = elf_strptr(e, sh.sh_link, sym.st_name);
            if (!printable_name(name)) continue;
            p.symbols.push_back({name, uint16_t(sym.st_value), sym.st_shndx == SHN_ABS});
        }
    }
}

// The line table of every compilation unit; a program without DWARF has none.
void read_lines(Elf* e, ElfProgram& p) {
    // The DWARF handle borrows `e` without owning it, so it must be closed first: it is on return,
    // while read_elf still holds the Elf.
    std::unique_ptr<Dwarf, DwarfCloser> dw(dwarf_begin_elf(e, DWARF_C_READ, nullptr));
    if (!dw) return;
    Dwarf_Off offset = 0, next = 0;
    std::size_t header = 0;
    while (dwarf_nextcu(dw.get(), offset, &next, &header, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die cu;
        Dwarf_Lines* lines = nullptr;
        std::size_t count = 0;
        // The unit's first entry lies just behind its header, hence offset + header. A unit
        // without a line table is passed over.
        if (dwarf_offdie(dw.get(), offset + header, &cu) && dwarf_getsrclines(&cu, &lines, &count) == 0) {
            for (std::size_t i = 0; i < count; ++i) {
                Dwarf_Line* l = dwarf_onesrcline(lines, i);
                Dwarf_Addr addr = 0;
                int number = 0;
                bool end = false;
                if (!l || dwarf_lineaddr(l, &addr) != 0 || dwarf_lineno(l, &number) != 0 || addr > 0xFFFF) continue;
                // End rows are kept: their address is where the last instruction of a sequence
                // stops, which elf_listing_text needs.
                dwarf_lineendsequence(l, &end);
                // The name belongs to the DWARF handle; ElfLine's std::string copies it before the
                // handle closes.
                const char* file = dwarf_linesrc(l, nullptr, nullptr);
                p.lines.push_back({uint16_t(addr), number, file ? file : "", end});
            }
        }
        // A unit that does not lead forward would keep this loop running for ever.
        if (next <= offset) break;
        offset = next;
    }
}

// The byte at `addr` of the program's segments.
std::optional<uint8_t> byte_at(const ElfProgram& p, uint32_t addr) {
    // The first segment that holds the address answers. `addr` is 32 bits wide, so a row running
    // on past $FFFF finds nothing instead of wrapping to $0000.
    for (const ElfSegment& s : p.segments)
        if (addr >= s.address && addr - s.address < s.bytes.size()) return s.bytes[addr - s.address];
    return std::nullopt;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.push_back(l);
        pos = end + 1;
    }
    return out;
}

std::string base_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The literal is in two parts because E is a hex digit and would otherwise be read as part of the
// \x escape.
bool is_elf(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "\x7f" "ELF"; }

bool is_elf_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && is_elf(std::string_view(magic, 4));
}

std::optional<ElfProgram> read_elf(std::string_view bytes, std::string& error) {
    if (!is_elf(bytes)) {
        error = "it is no ELF file";
        return std::nullopt;
    }
    // libelf wants the version agreed before its other calls.
    elf_version(EV_CURRENT);
    // libelf keeps a pointer into the buffer and may write to it: its own copy.
    std::vector<char> copy(bytes.begin(), bytes.end());
    // Declared after `copy`, so the Elf is closed before its buffer is freed.
    std::unique_ptr<Elf, ElfCloser> e(elf_memory(copy.data(), copy.size()));
    GElf_Ehdr eh;
    if (!e || elf_kind(e.get()) != ELF_K_ELF || !gelf_getehdr(e.get(), &eh)) {
        error = "its ELF header is damaged";
        return std::nullopt;
    }
    // gelf reads both ELF classes alike, so the 32-bit class has to be asked for explicitly.
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != machine_68hc11) {
        error = "it is no 68HC11 ELF program";
        return std::nullopt;
    }
    if (eh.e_type != ET_EXEC) {
        error = "it is an object file, not a linked program (link it with m68hc11-ld)";
        return std::nullopt;
    }
    ElfProgram p;
    if (!read_segments(e.get(), bytes, p, error)) return std::nullopt;
    p.entry = uint16_t(eh.e_entry);
    read_symbols(e.get(), p);
    read_lines(e.get(), p);
    return p;
}

std::optional<ElfProgram> read_elf_file(const std::string& path, std::string& error) {
    const std::optional<std::string> bytes = read_all(path);
    if (!bytes) {
        // A stream may fail without setting errno; strerror(0) would then report success, so EIO
        // stands in.
        error = std::strerror(errno ? errno : EIO);
        return std::nullopt;
    }
    return read_elf(*bytes, error);
}

// Segments go in one after another, so where two overlap the later one is written last, and both
// count in the result. The machine's own `restore` is put back at the end.
std::size_t load_elf(Machine& m, const ElfProgram& p, bool restore) {
    if (!m.allocated()) return 0;
    const bool saved = m.restore;
    m.restore = restore;
    std::size_t n = 0;
    for (const ElfSegment& s : p.segments)
        for (std::size_t i = 0; i < s.bytes.size(); ++i, ++n) {
            const uint16_t a = uint16_t(s.address + i);
            // The map has one flag for each 256 bytes: $F8A3 marks map[15][8].
            m.map[a >> 12][(a >> 8) & 0xF] = true;
            m.mm(a, s.bytes[i], 1);
        }
    m.restore = saved;
    return n;
}

std::optional<std::string> elf_main_file(const ElfProgram& p) {
    const ElfLine* chosen = nullptr;
    // The first row that is no end row is taken, then replaced once by the first row at the entry
    // point. With rows at $F800 and $F820 and entry $F820, the second wins.
    for (const ElfLine& l : p.lines)
        if (!l.end && (!chosen || (l.address == p.entry && chosen->address != p.entry))) chosen = &l;
    if (!chosen) return std::nullopt;
    return chosen->file;
}

// Walks the source lines in order and writes one row for each address a line has, so a line
// compiled to two places appears twice.
std::optional<ElfListing> elf_listing_text(const ElfProgram& p, const std::string& source_text) {
    const std::optional<std::string> file = elf_main_file(p);
    if (!file) return std::nullopt;
    ElfListing out;
    out.file = *file;

    // Where each instruction ends: the next address the table names.
    // (or the next label: data after the last instruction of a line is no part of it).
    std::vector<uint16_t> starts;
    // Rows of other files and end rows count too, since they also mark where an instruction stops.
    for (const ElfLine& l : p.lines) starts.push_back(l.address);
    for (const ElfSymbol& s : p.symbols)
        if (!s.absolute) starts.push_back(s.value);
    std::sort(starts.begin(), starts.end());
    std::map<int, std::vector<uint16_t>> code;  // line -> its addresses
    for (const ElfLine& l : p.lines)
        if (!l.end && l.file == out.file && l.line > 0 && l.line <= widest_line) code[l.line].push_back(l.address);

    const std::vector<std::string_view> source = split_lines(source_text);
    // Code lines beyond the source text, or without any, still get their rows.
    const int last = std::max(int(source.size()), code.empty() ? 0 : code.rbegin()->first);
    std::string& t = out.text;
    for (int n = 1; n <= std::min(last, widest_line); ++n) {
        const std::string_view src = std::size_t(n) <= source.size() ? source[std::size_t(n - 1)] : std::string_view();
        auto it = code.find(n);
        if (it == code.end()) {  // a blank line stays blank, as the view shows a listing's own lines
            if (!src.empty()) {
                std::string row = format("%04d", n);
                row.resize(source_column, ' ');
                t += row;
                t += src;
            }
            t += '\n';
            continue;
        }
        std::vector<uint16_t>& at = it->second;
        std::sort(at.begin(), at.end());
        // std::unique drops only neighbours, hence the sort before it; a repeated address would
        // repeat its row.
        at.erase(std::unique(at.begin(), at.end()), at.end());
        for (uint16_t a : at) {
            // With starts $F800, $F803 and $F805, the row at $F800 ends at $F803 and shows three
            // bytes. The last start has no successor and shows one.
            auto next = std::upper_bound(starts.begin(), starts.end(), a);
            const uint32_t end = next == starts.end() ? uint32_t(a) + 1 : *next;
            std::string row = format("%04d %04X ", n, a);
            for (uint32_t b = a; b < end && b - a < row_bytes; ++b) {
                const std::optional<uint8_t> v = byte_at(p, b);
                if (!v) break;
                row += format("%02X ", *v);
            }
            row.resize(source_column, ' ');
            t += row;
            t += src;
            t += '\n';
        }
    }
    return out;
}

std::optional<std::string> find_elf_source(const std::string& elf_path, const std::string& file) {
    if (file.empty()) return std::nullopt;
    const std::size_t slash = elf_path.find_last_of('/');
    // For "out/prog.elf" and "src/main.c" the tries are "src/main.c", "out/src/main.c" and
    // "out/main.c". An absolute name leaves the second empty, and it is skipped.
    const std::string folder = slash == std::string::npos ? std::string() : elf_path.substr(0, slash + 1);
    // As named (built here), beside the program by that name, beside it by the file's own name.
    for (const std::string& name : {file, file[0] == '/' ? std::string() : folder + file, folder + base_of(file)})
        if (!name.empty())
            if (std::optional<std::string> found = find_case_insensitive(name)) return found;
    return std::nullopt;
}

std::size_t map_elf(ListingIndex& index, const std::string& path, bool lines) {
    index.release();
    std::string error;
    const std::optional<ElfProgram> p = read_elf_file(path, error);
    if (!p) return 0;
    const std::optional<std::string> file = elf_main_file(*p);
    if (lines && !file) return 0;
    std::optional<std::string> source;
    std::string text;
    if (lines) {
        source = find_elf_source(path, *file);
        // A source that is not found or cannot be read leaves the text empty, and the listing then
        // has code rows alone.
        if (source) text = read_all(*source).value_or(std::string());
        // Dereferencing is sound because elf_listing_text gives nothing only without a main file,
        // and that case has returned above.
        text = elf_listing_text(*p, text)->text;
    }
    index.build(std::move(text), ListingLayout::standard);
    index.set_origin(path, source.value_or(std::string()));
    for (const ElfSymbol& s : p->symbols) index.define_label(s.name, s.value, s.absolute);
    return index.size();
}

}  // namespace korvu
