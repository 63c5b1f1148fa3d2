/*
 * Loads a program by one of two paths, chosen by the ELF magic number. S-records go line by line
 * through their own loader, which reports progress as it reads; an ELF file is read whole and
 * parsed before memory is touched, so a refused one loads nothing. The count makes the same
 * choice, to match the load's progress steps.
 */
#include "loader/program_file.h"

#include "loader/elf.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvu {

std::optional<ProgramLoad> load_program_file(Machine& m, const std::string& path, bool restore,
                                             const SrecProgress& progress, std::string* reason) {
    if (!is_elf_file(path)) {
        std::optional<SrecResult> r = load_srecord_file(m, path, restore, progress);
        if (!r) {
            // The loader's empty result carries no reason, so the file is opened again through the
            // line count just to get one.
            if (reason) srec_count_lines(path, reason);
            return std::nullopt;
        }
        return ProgramLoad{*r, std::nullopt};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || in.bad()) {
        if (reason) *reason = std::strerror(errno ? errno : EIO);
        return std::nullopt;
    }
    std::optional<ProgramLoad> load = load_program_bytes(m, bytes.str(), restore, reason);
    // The segments are already loaded here; three of them give steps 1, 2, 3, the total
    // program_count_lines returns.
    if (load && progress)
        for (std::size_t i = 1; i <= load->srec.lines; ++i) progress(i);
    return load;
}

std::optional<ProgramLoad> load_program_bytes(Machine& m, std::string_view bytes, bool restore, std::string* reason) {
    // Bad S-records do not make this empty: they are counted in srec.errors.
    if (!is_elf(bytes)) return ProgramLoad{load_srecord_text(m, bytes, restore), std::nullopt};
    std::string error;
    const std::optional<ElfProgram> p = read_elf(bytes, error);
    if (!p) {
        if (reason) *reason = error;
        return std::nullopt;
    }
    ProgramLoad load;
    load.srec.bytes = load_elf(m, *p, restore);
    load.srec.lines = load.srec.records = p->segments.size();
    load.entry = p->entry;
    return load;
}

std::optional<std::size_t> program_count_lines(const std::string& path, std::string* reason) {
    if (!is_elf_file(path)) return srec_count_lines(path, reason);
    std::string error;
    const std::optional<ElfProgram> p = read_elf_file(path, error);
    if (!p) {
        if (reason) *reason = error;
        return std::nullopt;
    }
    return p->segments.size();
}

}  // namespace korvu
