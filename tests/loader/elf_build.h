// Builds a 68HC11 ELF program in a test's folder with Debian's m68hc11-as and m68hc11-ld, as a
// user's toolchain links it: .text at $E000, the vectors at $FFD6.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace korvu::test {

class ElfFolder {
public:
    ElfFolder() {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvu_elf_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~ElfFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ElfFolder(const ElfFolder&) = delete;
    ElfFolder& operator=(const ElfFolder&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }
    // Assembles `source` as NAME.s (with the line table unless `debug` is false) and links
    // NAME.elf; returns its path, empty when the tools failed.
    std::string build(const std::string& name, const std::string& source, bool debug = true) const {
        write(name + ".s", source);
        const std::string d = dir_.string();
        const std::string cmd = "cd '" + d + "' && m68hc11-as -m68hc11 " + (debug ? "-g " : "") + "-o " + name + ".o " + name +
                                ".s && m68hc11-ld -m m68hc11elf -Ttext 0xE000 --section-start .vectors=0xFFD6 -o " + name +
                                ".elf " + name + ".o";
        return std::system(cmd.c_str()) == 0 ? path(name + ".elf") : std::string();
    }

private:
    std::filesystem::path dir_;
};

// A small program with a subroutine, a loop, a branch either way, data and the reset vector.
inline const char* const elf_sample_source =
    "REGS = 0x1000\n"                 // 1
    "        .sect .text\n"           // 2
    "        .globl _start\n"         // 3
    "_start: lds   #0x00ff\n"         // 4
    "        ldab  #3\n"              // 5
    "loop:   bsr   twice\n"           // 6
    "        decb\n"                  // 7
    "        bne   loop\n"            // 8
    "done:   bra   done\n"            // 9
    "\n"                              // 10
    "; doubles A\n"                   // 11
    "twice:  asla\n"                  // 12
    "        rts\n"                   // 13
    "table:  .byte 1,2,3\n"           // 14
    "        .sect .vectors\n"        // 15
    "        .org  0x28\n"            // 16
    "        .word _start\n";         // 17

}  // namespace korvu::test
