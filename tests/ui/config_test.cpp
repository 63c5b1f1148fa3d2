/*
 * Checks the configuration record from in-memory encoding to files on disk. `encode_config` turns
 * a `Config` into a fixed-size byte array and `decode_config` reverses it; `write_config` and
 * `read_config` carry the same record through a file, with a status and warnings on reading. The
 * file tests work in a scratch folder made and removed by the `ConfigDir` fixture. Others cover
 * which file `find_config` picks and how `apply_config_dir` changes the process's working
 * directory.
 */
#include "ui/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace korvu {
namespace {

namespace fs = std::filesystem;

TEST(Config, DefaultsAreTheNewConfiguration) {
    Config c = default_config();
    EXPECT_EQ(c.window_character_colors, 7);
    EXPECT_EQ(c.frame_colors, 7);
    EXPECT_EQ(c.char_colors, 7);
    EXPECT_EQ(c.window_frame, 7);
    EXPECT_EQ(c.window_hi_lite, 112);
    EXPECT_EQ(c.hi_lite, 112);
    EXPECT_EQ(c.config_register, 0x0F);
    // The same 2.0 replaces an unusable clock in `read_config`, as MissingShortAndBadFiles
    // expects.
    EXPECT_EQ(c.max_clock, 2.0f);
    EXPECT_TRUE(c.dir.empty() && c.editor.empty() && c.edit_path.empty());
}

// Every field at its offset, little-endian, texts NUL-terminated.
TEST(Config, RecordIsLaidOutFieldByField) {
    Config c;
    c.dir = "C:/work";
    // The two bytes differ, so a swapped byte order would show: 0x02 belongs at offset 128 and
    // 0x01 at 129. The other words have a zero high byte but distinct values, which exposes
    // exchanged fields.
    c.log_mode = 0x0102;
    c.window_character_colors = 0x1E;
    c.frame_colors = 0x31;
    c.char_colors = 0x17;
    c.window_hi_lite = 0x70;
    c.window_frame = 0x3F;
    c.hi_lite = 0x4E;
    c.config_register = 0xFF;
    c.editor = "vi";
    c.edit_path = "/usr/bin/vi";
    c.assembler = "as";
    c.asm_path = "/usr/bin/m68hc11-as";
    c.max_clock = 4.0f;
    std::array<uint8_t, config_size> r = encode_config(c);
    // Reads up to the first NUL, so a text without its terminator would run into the following
    // field and fail the comparison.
    auto text_at = [&](std::size_t at) { return std::string(reinterpret_cast<const char*>(&r[at])); };
    EXPECT_EQ(text_at(0), "C:/work");
    const std::pair<std::size_t, uint16_t> words[] = {{128, 0x0102}, {130, 0x1E}, {132, 0x31}, {134, 0x17},
                                                      {136, 0x70},   {138, 0x3F}, {140, 0x4E}, {142, 0xFF}};
    for (const auto& [at, v] : words) {
        EXPECT_EQ(r[at], v & 0xFF) << at;
        EXPECT_EQ(r[at + 1], v >> 8) << at;
    }
    EXPECT_EQ(text_at(144), "vi");
    EXPECT_EQ(text_at(158), "/usr/bin/vi");
    EXPECT_EQ(text_at(286), "as");
    EXPECT_EQ(text_at(300), "/usr/bin/m68hc11-as");
    // The bit pattern is 0x40800000, stored low byte first.
    const uint8_t four[] = {0x00, 0x00, 0x80, 0x40};  // 4.0f
    EXPECT_EQ(std::memcmp(&r[428], four, 4), 0);
    EXPECT_EQ(decode_config(r), c);
}

TEST(Config, TextsAreBoundedByTheirFields) {
    Config c;
    // Encoding keeps one byte for the NUL: `editor` spans offsets 144 to 157, 14 bytes, so 13
    // characters survive; `dir` has 128 bytes and keeps 127.
    c.editor = std::string(40, 'e');
    c.dir = std::string(300, 'd');
    Config back = decode_config(encode_config(c));
    EXPECT_EQ(back.editor, std::string(13, 'e'));
    EXPECT_EQ(back.dir, std::string(127, 'd'));
    EXPECT_TRUE(back.edit_path.empty());

    // Decoding must stop at the field's end even without a NUL. All 14 characters count, and the
    // zero at offset 158 leaves `edit_path` empty.
    std::array<uint8_t, config_size> r{};
    std::memset(r.data() + 144, 'x', 14);  // no NUL in the field
    EXPECT_EQ(decode_config(r).editor, std::string(14, 'x'));
    EXPECT_TRUE(decode_config(r).edit_path.empty());
}

struct ConfigDir : ::testing::Test {
    // Test name and process id keep tests running at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() /
                   ("korvu_config_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    "_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir / "exe"); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ConfigDir, WriteReadAndFind) {
    Config c;
    c.config_register = 0x0D;
    c.max_clock = 3.0f;
    std::string exe_cfg = (dir / "exe" / "KORVU.CFG").string();
    ASSERT_TRUE(write_config(exe_cfg, c));
    EXPECT_EQ(fs::file_size(exe_cfg), config_size);
    ConfigRead r = read_config(exe_cfg);
    ASSERT_EQ(r.status, ConfigRead::ok);
    EXPECT_EQ(r.config, c);
    EXPECT_TRUE(r.warnings.empty());

    // The working directory holds no configuration yet, so the search goes on to the listed
    // folder.
    EXPECT_EQ(find_config(dir.string(), {(dir / "exe").string()}), exe_cfg);  // beside the executable
    std::string own = (dir / "korvu.cfg").string();
    ASSERT_TRUE(write_config(own, default_config()));
    EXPECT_EQ(find_config(dir.string(), {(dir / "exe").string()}), own);  // the working directory first
    EXPECT_FALSE(find_config((dir / "none").string(), {(dir / "none").string()}));
}

TEST_F(ConfigDir, MissingShortAndBadFiles) {
    EXPECT_EQ(read_config((dir / "KORVU.CFG").string()).status, ConfigRead::missing);
    // The clock occupies offsets 428 to 431, so 431 bytes lack its last one.
    std::ofstream(dir / "short.cfg", std::ios::binary) << std::string(431, '\0');
    EXPECT_EQ(read_config((dir / "short.cfg").string()).status, ConfigRead::unreadable);

    Config c;
    // `write_config` stores these values unchecked; reading replaces them, adds one warning and
    // still reports ok. NaN needs its own case because ordered comparisons with it are false. The
    // last value is the float next to the limit, which with the accepted limit below fixes the
    // boundary exactly.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      1e30f, std::nextafter(config_clock_limit, 100.0f)}) {
        c.max_clock = bad;
        ASSERT_TRUE(write_config((dir / "bad.cfg").string(), c));
        ConfigRead r = read_config((dir / "bad.cfg").string());
        ASSERT_EQ(r.status, ConfigRead::ok);
        EXPECT_EQ(r.config.max_clock, 2.0f);
        EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(config_bad_clock)});
    }
    c.max_clock = config_clock_limit;
    ASSERT_TRUE(write_config((dir / "fast.cfg").string(), c));
    EXPECT_EQ(read_config((dir / "fast.cfg").string()).config.max_clock, config_clock_limit);
}

TEST_F(ConfigDir, WorkingDirectoryWithAndWithoutDrive) {
    // The working directory belongs to the whole process, so it is put back at the end, before
    // `TearDown` deletes the folder the test moved into. The checks are EXPECT, which lets a
    // failed one still reach that step.
    fs::path start = fs::current_path();
    EXPECT_EQ(apply_config_dir("D:/x"), config_no_disk);
    EXPECT_EQ(apply_config_dir((dir / "nowhere").string()), config_no_directory);
    EXPECT_EQ(fs::current_path(), start);
    // A "c:" prefix is dropped and the rest used as the path, whereas "D:" above is refused as a
    // missing disk.
    EXPECT_EQ(apply_config_dir("c:" + (dir / "exe").string()), std::nullopt);
    EXPECT_EQ(fs::current_path(), dir / "exe");
    EXPECT_EQ(apply_config_dir(dir.string()), std::nullopt);
    EXPECT_EQ(fs::current_path(), dir);
    fs::current_path(start);
}

// The file installed beside the executables is the default configuration.
TEST(Config, BuildInstallsTheDefaultFile) {
    ConfigRead r = read_config(std::string(KORVU_BINARY_DIR) + "/KORVU.CFG");
    ASSERT_EQ(r.status, ConfigRead::ok);
    // Whole records are compared, so changing a default means changing the installed file too.
    EXPECT_EQ(r.config, default_config());
}

}  // namespace
}  // namespace korvu
