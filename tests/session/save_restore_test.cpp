// Saving a session through the save dialog and restoring it from its file.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "cpu/format.h"
#include "tests/recording_host.h"
#include "session/session_pins.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

struct SaveRestore : SessionFixture {
    // Answers the question with `answer` and, after Y, types `name` and Enter.
    int save(char answer, const std::string& name = "") {
        be.push_key(key::of_char(uint8_t(answer)));
        if (answer == 'y' || answer == 'Y') {
            be.push_text(name);
            be.push_key(key::enter);
        }
        return s->save_setup();
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    SessionState read_back(const std::string& name) {
        RecordingHost host;
        SessionRead r = read_session((dir / name).string(), {config.max_clock, 2.0f}, host);
        EXPECT_EQ(r.status, SessionRead::ok) << r.message;
        return r.state;
    }
    void click(int row, int col) {
        click_at = std::max(click_at, be.vclock().now_ms()) + 100;
        be.push_click(row - 1, col - 1, 0, click_at);
    }
    int64_t click_at = 0;
};

TEST_F(SaveRestore, TheNameTypedIsTheFileWritten) {
    allocate();
    struct Case {
        std::string typed, file;
    };
    for (const Case& c : {Case{"", "korvu.sav"}, Case{"test", "test.sav"}, Case{"run.v2", "run.v2"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(save('y', c.typed), 0);
        EXPECT_TRUE(fs::exists(dir / c.file));
        EXPECT_TRUE(be.script_empty());
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"korvu.sav", "run.v2", "test.sav"}));
    EXPECT_TRUE(said("Writing session information to disk...  Please wait"));
    EXPECT_EQ(ui.wm.window_active, 0);
    EXPECT_EQ(ui.con.cursor_status, 0);
}

TEST_F(SaveRestore, NoAndEscapeWriteNothing) {
    allocate();
    EXPECT_EQ(save('n'), 0);
    EXPECT_EQ(save('\x1b'), -1);
    // Esc at the name prompt.
    be.push_key(key::of_char('y'));
    be.push_text("abc");
    be.push_key(key::esc);
    EXPECT_EQ(s->save_setup(), -1);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(SaveRestore, OtherKeysBeepAtTheQuestion) {
    allocate();
    be.push_key(key::of_char('x'));
    be.push_key(key::enter);
    EXPECT_EQ(save('Y', "short"), 0);
    EXPECT_EQ(be.bells, 2);
    EXPECT_EQ(files(), std::vector<std::string>{"short.sav"});
}

// A new user's path of 31 characters, once spilt into a second file name ("av.sav").
TEST_F(SaveRestore, AFullPathIsTakenWholeAndScrollsInsideTheField) {
    allocate();
    fs::create_directories(dir / "work" / "projects" / "hc11");
    fs::create_directories(dir / "work" / "here");
    fs::current_path(dir / "work" / "here");
    const std::string path = "../projects/hc11/my session.sav";
    std::vector<std::string> frames;  // the field's row while the name is typed
    be.on_present = [&](const platform::Screen& shown) {
        std::string row;
        for (int c = 24; c < 56; ++c) row += char(shown.visible(9, c).ch);
        if (row.find("Filename: ") != std::string::npos) frames.push_back(row);
    };
    EXPECT_EQ(save('y', path), 0);
    be.on_present = nullptr;
    fs::current_path(dir);
    EXPECT_TRUE(fs::exists(dir / "work" / "projects" / "hc11" / "my session.sav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work" / "here"), fs::directory_iterator()), 0)
        << "nothing written beside";
    EXPECT_TRUE(be.script_empty());
    EXPECT_FALSE(said("Too many characters entered!"));
    // The frame on both sides of the field, whatever the field showed.
    ASSERT_FALSE(frames.empty());
    for (const std::string& row : frames) {
        EXPECT_EQ(uint8_t(row.front()), 186) << row;
        EXPECT_EQ(uint8_t(row.back()), 186) << row;
    }
    // Its end was shown at the last: "session.sav" right of "Filename: ".
    bool end_shown = false;
    for (const std::string& row : frames) end_shown |= row.find("session.sav") != std::string::npos;
    EXPECT_TRUE(end_shown);
}

// 255 characters at the most; more are not taken.
TEST_F(SaveRestore, ANameTakesTwoHundredAndFiftyFiveCharacters) {
    allocate();
    const std::string folder(100, 'd'), name = std::string(150, 'n') + ".sav";
    fs::create_directories(dir / folder);
    const int bells = be.bells;
    EXPECT_EQ(save('y', folder + "/" + name + "xyz"), 0);
    EXPECT_EQ(be.bells - bells, 1);
    EXPECT_TRUE(fs::exists(dir / folder / name));
    EXPECT_TRUE(be.script_empty());
}

TEST_F(SaveRestore, AnswersByMouse) {
    allocate();
    be.mouse = true;
    ui.con.mouse_present = 1;
    click(11, 30);  // on the question's text: nothing
    click(11, 39);  // N
    EXPECT_EQ(s->save_setup(), 0);
    click(11, 42);  // ESC
    EXPECT_EQ(s->save_setup(), -1);
    click(11, 37);  // Y
    be.push_key(key::enter, click_at + 100);
    EXPECT_EQ(s->save_setup(), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"korvu.sav"});
}

TEST_F(SaveRestore, AFailedSaveWarnsAndAsksForAnotherName) {
    allocate();
    be.push_key(key::of_char('y'));
    be.push_text("nodir/test");  // a folder that does not exist
    be.push_key(key::enter);
    be.push_key(key::enter);  // the panel that names the file
    be.push_text("second");
    be.push_key(key::enter);
    EXPECT_EQ(s->save_setup(), 0);
    // The file and the system's reason, on a notice that leaves the session open.
    EXPECT_TRUE(std::count(messages.begin(), messages.end(),
                           Message{"Error writing to the session file\n'nodir/test.sav'\nNo such file or directory", 2}));
    EXPECT_EQ(files(), std::vector<std::string>{"second.sav"});
    EXPECT_TRUE(be.script_empty());
}

TEST_F(SaveRestore, QuestionAndNameScreens) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    EXPECT_THROW(s->save_setup(), platform::ScriptExhausted);
    EXPECT_EQ(row_text(8).substr(33, 12), "<Save Setup>");
    EXPECT_EQ(row_text(11).substr(27, 20), "to disk (Y/N/ESC)? _");
    ui::test::expect_golden("save_question", plat.screen());
}

TEST_F(SaveRestore, NameScreen) {
    be.push_key(key::of_char('y'));
    be.push_text("ab");
    EXPECT_THROW(s->save_setup(), platform::ScriptExhausted);
    EXPECT_EQ(row_text(8).substr(29, 21), "<Enter Save filename>");
    EXPECT_EQ(row_text(10).substr(27, 12), "Filename: ab");
    EXPECT_EQ(row_text(13).substr(27, 26), "< [RETURN] for korvu.sav >");
    ui::test::expect_golden("save_filename", plat.screen());
}

// A session worth saving: registers, counters, moved bases, break and watch points, and
// memory images with a 2 K EEPROM at $F800.
struct RoundTrip : SaveRestore {
    std::vector<uint8_t> ram, regs, eeprom;

    void set_up_session() {
        allocate();
        ASSERT_TRUE(m.place_eeprom(0xFF));
        m.config_check(0x103D, 0x13);  // INIT: RAM at $1000, registers at $3000
        ASSERT_EQ(m.reg_base, 0x3000);
        m.pwr_reset();  // the registers' reset values at their new place
        m.poke(0x3024, 0x02);  // TMSK2: prescaler 8
        m.prescaler = 8;
        m.a = 0x12, m.b = 0x34, m.x = 0x5678, m.y = 0x9ABC, m.sp = 0x10FF, m.pc = 0xF812, m.cc = 0xC5;
        m.clock_freq = 1.5f;
        m.set_cycles(123456789012LL);
        s->s19_name = "PROG.S19";
        s->start_add_text = "f800";
        for (std::size_t k = 0; k < 11; ++k) s->points.breakpoints[k] = uint16_t(0xF800 + 3 * k);
        for (std::size_t k = 0; k < 28; ++k) {
            s->points.watchpoints[k] = uint16_t(0x1000 + k);
            s->points.w_used[k] = k % 3 == 0;
        }
        s->logs.printer = 1;
        ui.cycle_start = 1000;
        ui.cycle_start_set = true;
        for (unsigned k = 0; k < 512; ++k) m.poke(uint16_t(0x1000 + k), uint8_t(k * 7 + 1));
        for (unsigned k = 0; k < 2048; ++k) m.poke(uint16_t(0xF800 + k), uint8_t(k * 13 + 5));
        for (unsigned k : {0x00u, 0x04u, 0x16u, 0x17u, 0x20u, 0x2Cu}) m.poke(uint16_t(0x3000 + k), uint8_t(k + 0x40));
        ram = bytes(0x1000, 512);
        regs = bytes(0x3000, 64);
        eeprom = bytes(0xF800, 2048);
    }
    std::vector<uint8_t> bytes(uint16_t from, unsigned count) {
        std::vector<uint8_t> out;
        for (unsigned k = 0; k < count; ++k) out.push_back(m.peek(uint16_t(from + k)));
        return out;
    }
    // What a reload of the program does to the machine: a reset and bytes over memory.
    void clobber() {
        m.pwr_reset();
        m.set_cycles(0);
        m.a = m.b = 0, m.x = m.y = m.sp = m.pc = 0;
        for (unsigned k = 0; k < 512; ++k) m.poke(uint16_t(0x1000 + k), 0xEE);
        for (unsigned k = 0; k < 2048; ++k) m.poke(uint16_t(0xF800 + k), 0xFF);
    }
};

TEST_F(RoundTrip, ReadSetupGivesBackTheSavedSession) {
    set_up_session();
    ASSERT_EQ(save('y', "rt"), 0);
    EXPECT_EQ(read_file("rt.sav").substr(0, 15), "Basename: PROG\n");
    EXPECT_EQ(read_back("rt.sav").eeprom, eeprom);  // the whole 2 K

    // Another state altogether, as the session has after its reset.
    clobber();
    m.config_check(0x303D, 0x01);
    s->points.breakpoints.fill(0);
    s->points.watchpoints.fill(0);
    s->points.w_used.fill(0);
    s->points.watchpoints[26] = 0x4444, s->points.w_used[26] = 1;
    s->points.watchpoints[27] = 0x5555, s->points.w_used[27] = 0;
    s->logs.printer = 0;
    s->s19_name.clear();
    ui.cycle_start = 0;
    ui.cycle_start_set = false;

    ASSERT_TRUE(s->read_setup("RT.SAV"));  // found whatever the case of its name
    EXPECT_EQ(s->s19_name, "PROG.s19");
    EXPECT_EQ(s->start_add_text, "f800");
    EXPECT_EQ(m.reg_base, 0x3000);
    EXPECT_EQ(m.ram_base, 0x1000);
    EXPECT_FLOAT_EQ(m.clock_freq, 1.5f);
    EXPECT_EQ(m.cycles, 123456789012LL);
    EXPECT_EQ(m.prescaler, 8);
    for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(s->points.breakpoints[k], 0xF800 + 3 * k) << k;
    for (std::size_t k = 0; k < 26; ++k) {
        EXPECT_EQ(s->points.watchpoints[k], 0x1000 + k) << k;
        EXPECT_EQ(s->points.w_used[k], k % 3 == 0 ? 1 : 0) << k;
    }
    EXPECT_EQ(s->points.watchpoints[26], 0x4444);  // slots 26 and 27 are not in the file
    EXPECT_EQ(s->points.w_used[26], 1);
    EXPECT_EQ(s->points.watchpoints[27], 0x5555);
    EXPECT_EQ(s->logs.printer, 1);
    EXPECT_EQ(s->logs.disk_log, 0);
    EXPECT_EQ(ui.cycle_start, 1000);
    EXPECT_TRUE(ui.cycle_start_set);
    ASSERT_TRUE(s->restored.has_value());

    // The program is reloaded over memory; then the file's images and registers win.
    clobber();
    s->apply_restored_images();
    EXPECT_FALSE(s->restored.has_value());
    EXPECT_EQ(bytes(0x1000, 512), ram);
    EXPECT_EQ(bytes(0x3000, 64), regs);
    EXPECT_EQ(bytes(0xF800, 2048), eeprom);
    EXPECT_EQ(m.a, 0x12);
    EXPECT_EQ(m.b, 0x34);
    EXPECT_EQ(m.x, 0x5678);
    EXPECT_EQ(m.y, 0x9ABC);
    EXPECT_EQ(m.sp, 0x10FF);
    EXPECT_EQ(m.pc, 0xF812);
    EXPECT_EQ(m.cc, 0xC5);
    EXPECT_EQ(m.cycles, 123456789012LL);
    for (const Message& msg : messages) EXPECT_EQ(msg.kind, -1) << msg.text;
}

// A session saved in chip-exact mode (on the EVB) comes back in it, and its bottom line says so;
// one saved in classic mode comes back classic.
TEST_F(RoundTrip, TheExecutionModeComesBack) {
    set_up_session();
    m.set_mode(ExecMode::exact);
    m.board_evb = true;
    ASSERT_EQ(save('y', "exact"), 0);
    EXPECT_NE(read_file("exact.sav").find("\nSI=1\nMode=exact evb\n"), std::string::npos);
    m.set_mode(ExecMode::classic);
    m.board_evb = false;
    ASSERT_EQ(save('y', "classic"), 0);
    EXPECT_EQ(read_file("classic.sav").find("Mode="), std::string::npos);

    ASSERT_TRUE(s->read_setup("exact.sav"));
    s->apply_restored_images();
    EXPECT_TRUE(m.exact());
    EXPECT_TRUE(m.board_evb);
    EXPECT_EQ(m.reg_base, 0x3000);  // the file's block, not the one a chip-exact reset gives
    EXPECT_NE(row_text(25).find("[chip-exact, EVB]"), std::string::npos) << row_text(25);
    ASSERT_TRUE(s->read_setup("classic.sav"));
    s->apply_restored_images();
    EXPECT_FALSE(m.exact());
    EXPECT_FALSE(m.board_evb);
    EXPECT_EQ(row_text(25).find("chip-exact"), std::string::npos) << row_text(25);
}

// A session on a board comes back on it: the board named again, its image loaded under the
// program, the devices wired as they were. A session file without them leaves none wired.
TEST_F(RoundTrip, TheBoardAndTheDevicesWiredComeBack) {
    set_up_session();
    m.set_mode(ExecMode::exact);
    {
        std::ofstream(dir / "image.s19") << "S1051000AABB94\n";  // $AA $BB at $1000
        std::ofstream(dir / "kit.board") << "image=image.s19\nclock=3\n";
    }
    const std::string board = (dir / "kit.board").string();
    s->board.name = board;
    std::string why;
    ASSERT_TRUE(s->wire_devices({"lcd16x2@C000", "button@pins:pin=PA0"}, why)) << why;
    ASSERT_EQ(save('y', "board"), 0);
    EXPECT_NE(read_file("board.sav").find("\nBoard=" + board + "\nDevice=lcd16x2@C000\nDevice=button@pins:pin=PA0\n"),
              std::string::npos) << read_file("board.sav");
    ASSERT_TRUE(s->wire_devices({}, why)) << why;
    s->board = SessionBoard{};
    ASSERT_EQ(save('y', "bare"), 0);
    EXPECT_EQ(read_file("bare.sav").find("Device="), std::string::npos);

    ASSERT_TRUE(s->read_setup("board.sav"));
    s->apply_restored_images();
    EXPECT_EQ(s->board.name, board);
    EXPECT_EQ(s->board.clock, 3.0f);
    EXPECT_EQ(s->board.images, std::vector<std::string>{(dir / "image.s19").string()});
    EXPECT_EQ(s->board.devices, (std::vector<std::string>{"lcd16x2@C000", "button@pins:pin=PA0"}));
    std::vector<std::string> parts;
    for (const Part* p : s->wiring().parts()) parts.push_back(p->name());
    EXPECT_EQ(parts, (std::vector<std::string>{"spi-log", "lcd16x2", "button"}));
    EXPECT_EQ(m.wiring, &s->wiring());  // the machine hears the new wiring

    ASSERT_TRUE(s->read_setup("bare.sav"));
    s->apply_restored_images();
    EXPECT_TRUE(s->board.name.empty() && s->board.images.empty() && s->board.devices.empty());
    EXPECT_EQ(s->wiring().parts().size(), 1u);  // the SPI's record alone
}

// A chip-exact session saved between two instructions comes back as the CPU stood: waiting after
// a WAI (its frame already stacked), or owing the instruction after TAP before the IRQ that is
// pending. Restored over a session that ran something else, it then goes on step for step as the
// machine that was never saved.
TEST_F(SaveRestore, AnExactCpuWaitingOrOwingAnInstructionComesBackAsItStood) {
    std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/tests/runner/data/irq_count.s19", dir / "irq_count.s19");
    struct Case {
        const char* name;
        bool irq_low_first;  // the IRQ pin is pulled low before the run, else after the save
        uint16_t save_at;    // the pc at which it is saved (0: once it waits)
        const char* chip;    // the file's line
    };
    const Case cases[] = {
        {"wai", false, 0, "Chip=wai"},
        {"tap", true, 0xE014, "Chip=delay irq-low protected=02"},  // OPTION written, window open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.set_mode(ExecMode::exact);
        load_program("irq_count.s19");
        m.set_cycles(0);  // as from power-on: the program's OPTION write counts
        m.set_irq_pin(!c.irq_low_first);
        m.pc = m.read16(0xFFFE);
        for (int i = 0; i < 40 && !(c.save_at ? m.pc == c.save_at : m.waiting); ++i) m.step();
        ASSERT_TRUE(c.save_at ? m.pc == c.save_at : m.waiting);
        for (int i = 0; i < 3 && !c.save_at; ++i) m.step();  // a while of waiting
        RecordingHost host;
        Machine original(host);
        original.assign_state(m);
        ASSERT_EQ(save('y', c.name), 0);
        const std::string file = std::string(c.name) + ".sav";
        EXPECT_NE(read_file(file).find(std::string("\nMode=exact\n") + c.chip + "\n"), std::string::npos) << c.chip;

        // Something else altogether, then the file.
        m.set_mode(ExecMode::classic);
        m.pwr_reset();
        m.set_irq_pin(true);
        m.pc = 0xE000, m.sp = 0x01FF, m.cc = 0x00;
        for (int i = 0; i < 5; ++i) m.step();
        // As a restore does: the file, the program reloaded (a reset), the file's state over it.
        ASSERT_TRUE(s->read_setup(file));
        load_program(s->s19_name);
        s->apply_restored_images();
        EXPECT_TRUE(m.exact());
        EXPECT_EQ(m.waiting, original.waiting);
        EXPECT_EQ(m.mask_delay, original.mask_delay);

        // Both see IRQ fall now and run on: the same instructions, entries, stack and counts.
        auto trace = [](Machine& mm) {
            mm.set_irq_pin(false);
            std::vector<std::string> out;
            for (int i = 0; i < 6; ++i) {
                mm.step();
                out.push_back(format("%04X %04X %02X %lld %d irqs %d", unsigned(mm.pc), unsigned(mm.sp), unsigned(mm.cc),
                                     static_cast<long long>(mm.cycles), int(mm.text.kind), int(mm.peek(0x0000))));
            }
            return out;
        };
        const std::vector<std::string> expected = trace(original);
        EXPECT_EQ(trace(m), expected);
        EXPECT_EQ(expected[c.save_at ? 1 : 0].substr(0, 9), "E01A 00F6") << "into the handler, one frame stacked";
    }
}

// The parallel I/O's handshake is saved as it stood, and both sessions go on alike: an output
// handshake holding data STRA has not acknowledged (STRA at its active level, driving port C),
// PIOC read with STAF set before the PORTCL read that clears it, and STRB's pulse under way.
TEST_F(SaveRestore, TheHandshakeComesBackAsItStood) {
    std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/tests/runner/data/irq_count.s19", dir / "irq_count.s19");
    constexpr uint16_t PIOC = 0x1002, PORTCL = 0x1005, DDRC = 0x1007;
    struct Case {
        const char* name;
        uint8_t pioc;
        const char* chip;  // the file's line
        std::function<void()> before_save;
        std::function<void(Machine&)> after;  // what both do next
    };
    const Case cases[] = {
        {"output", 0x1B, "Chip=data-ready",  // HNDS OIN EGA INVB, interlocked
         [this] {
             m.write(PORTCL, 0x5A);
             m.set_stra_pin(false);  // the active level with EGA set: port C driven
         },
         [](Machine& mm) { mm.set_stra_pin(true); }},
        {"staf", 0x13, "Chip=stra-high staf-read",  // HNDS EGA INVB: input handshake
         [this] {
             m.set_stra_pin(true);
             (void)m.read(PIOC);
         },
         [](Machine& mm) { (void)mm.read(PORTCL); }},
        {"pulse", 0x17, "Chip=stra-high strb-until=",  // HNDS PLS EGA INVB: pulsed input handshake
         [this] {
             m.set_stra_pin(true);
             (void)m.read(PIOC);
             (void)m.read(PORTCL);
         },
         [](Machine& mm) { mm.set_cycles(mm.cycles + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.set_mode(ExecMode::exact);
        load_program("irq_count.s19");
        m.set_stra_pin(false);
        m.poke(DDRC, 0x0F);
        m.set_pin(PinId{PinId::byte, Port::C}, 0x33);
        m.write(PIOC, c.pioc);
        c.before_save();
        RecordingHost host;
        Machine original(host);
        original.assign_state(m);
        ASSERT_EQ(save('y', c.name), 0);
        const std::string file = std::string(c.name) + ".sav";
        EXPECT_NE(read_file(file).find(std::string("\n") + c.chip), std::string::npos) << c.chip;

        // Something else, then the file, as a restore does it.
        m.pwr_reset();
        m.set_stra_pin(false);
        m.write(PIOC, 0x03);
        ASSERT_TRUE(s->read_setup(file));
        load_program(s->s19_name);
        s->apply_restored_images();
        EXPECT_TRUE(m.pio == original.pio);
        auto seen = [](Machine& mm) {
            return format("PIOC %02X PORTCL %02X port C %02X STRB %d", unsigned(mm.peek(PIOC)), unsigned(mm.peek(PORTCL)),
                          unsigned(mm.port_levels(Port::C)), int(mm.strb_pin()));
        };
        EXPECT_EQ(seen(m), seen(original));
        c.after(original);
        c.after(m);
        EXPECT_EQ(seen(m), seen(original)) << "after";
    }
}

// A stimulus drives IRQ and XIRQ in a chip-exact session; saved while it holds IRQ low (the
// handler entered again after each RTI), the session goes on as the unsaved one. A classic
// session refuses such a file, naming it and the line.
TEST_F(SaveRestore, AStimulusDrivesTheInterruptPinsAcrossASave) {
    std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/tests/runner/data/irq_count.s19", dir / "irq_count.s19");
    write_file("pulses.stim", "0 PC0 1\n1000 IRQ 0\n3000 IRQ 1\n4000 XIRQ 0\n4010 XIRQ 1\n");
    load_program("irq_count.s19");
    EXPECT_EQ(load_stimulus_file(m, "pulses.stim"),
              "pulses.stim: line 2: IRQ needs the chip-exact mode");
    EXPECT_TRUE(m.stimulus.changes.empty());

    m.set_mode(ExecMode::exact);
    load_program("irq_count.s19");
    m.set_cycles(0);
    m.pc = m.read16(0xFFFE);
    ASSERT_EQ(load_stimulus_file(m, "pulses.stim"), "");
    while (m.cycles < 2000) m.step();
    ASSERT_FALSE(m.irq_pin);
    RecordingHost host;
    Machine original(host);
    original.assign_state(m);
    ASSERT_EQ(save('y', "pins"), 0);
    EXPECT_NE(read_file("pins.sav").find("\nChip=irq-low\n"), std::string::npos);

    m.load_stimulus({}, {});
    m.set_irq_pin(true);
    ASSERT_TRUE(s->read_setup("pins.sav"));
    load_program(s->s19_name);
    s->apply_restored_images();
    auto finish = [](Machine& mm) {
        while (mm.cycles < 8000) mm.step();
        return format("irqs %d xirqs %d wakes %d pc %04X sp %04X cycles %lld", int(mm.peek(0)), int(mm.peek(1)),
                      int(mm.peek(2)), unsigned(mm.pc), unsigned(mm.sp), static_cast<long long>(mm.cycles));
    };
    const std::string expected = finish(original);
    EXPECT_EQ(finish(m), expected);
    // Waiting again after about 2000 / 32 IRQ entries and one XIRQ.
    EXPECT_GE(original.peek(0), 60);
    EXPECT_EQ(expected.substr(expected.find("xirqs"), 33), "xirqs 1 wakes 2 pc E015 sp 00F6 c") << expected;
}

TEST_F(RoundTrip, TheRestoredTimerCountsWithTheSavedPrescaler) {
    set_up_session();
    ASSERT_EQ(save('y', "rt"), 0);
    clobber();
    ASSERT_TRUE(s->read_setup("rt.sav"));
    s->apply_restored_images();
    m.poke(0x300E, 0x10), m.poke(0x300F, 0x00);  // TCNT
    m.sync_timer();
    for (int k = 0; k < 40; ++k) m.cycle_compute(2);  // 80 cycles: 10 ticks at 8
    EXPECT_EQ(m.peek(0x300E) << 8 | m.peek(0x300F), 0x100A);
}

TEST_F(RoundTrip, ARestoredDiskLogIsOpenedAsSwitchingItOnDoes) {
    set_up_session();
    ASSERT_TRUE(s->open_disk_log());
    ASSERT_EQ(save('y', "rt"), 0);
    s->close_disk_log();
    write_file("korvu.log", "kept\n");
    be.push_key(key::of_char('n'));  // asked before the old log is replaced
    ASSERT_TRUE(s->read_setup("rt.sav"));
    EXPECT_EQ(s->logs.disk_log, 0);
    EXPECT_EQ(read_file("korvu.log"), "kept\n");

    be.push_key(key::of_char('y'));
    ASSERT_TRUE(s->read_setup("rt.sav"));
    EXPECT_EQ(s->logs.disk_log, 1);
    s->log_step("F800  NOP\n");
    s->close_disk_log();
    EXPECT_EQ(read_file("korvu.log"), "F800  NOP\n");
}

// Restores a saved file whose first RAM byte reads `value`: the file is refused with a panel
// that names it and what is wrong, and the session stays as it was.
void expect_refused(SaveRestore& t, const std::string& value, const std::string& what) {
    t.allocate();
    ASSERT_EQ(t.save('y', "good"), 0);
    std::string text = t.read_file("good.sav");
    text.replace(text.find("On-chip RAM\n") + 12, 2, value);
    t.write_file("bad.sav", text);
    t.m.a = 0x5A;
    t.m.pc = 0x1234;
    t.m.poke(0x0010, 0x77);
    t.s->s19_name = "prog.s19";
    t.be.push_key(key::enter);  // "Press a key to continue"
    EXPECT_FALSE(t.s->read_setup("bad.sav"));
    ASSERT_FALSE(t.messages.empty());
    EXPECT_EQ(t.messages.back(), (Message{ui::file_panel_text(session_refused, "bad.sav", what), 2}));
    EXPECT_NE(t.messages.back().text.find("'bad.sav'"), std::string::npos);
    EXPECT_TRUE(t.be.script_empty());
    EXPECT_TRUE(t.m.allocated());
    EXPECT_EQ(t.m.a, 0x5A);
    EXPECT_EQ(t.m.pc, 0x1234);
    EXPECT_EQ(t.m.peek(0x0010), 0x77);
    EXPECT_EQ(t.s->s19_name, "prog.s19");
    EXPECT_FALSE(t.s->restored);
}

TEST_F(SaveRestore, ARamValueAboveFFRefusesTheFile) {
    expect_refused(*this, "1FF", "Error reading RAM data: a value is above FF");
}
TEST_F(SaveRestore, ANonHexRamValueRefusesTheFile) {
    expect_refused(*this, "G1", "Ram read sync error: a value is not hexadecimal");
}

TEST_F(SaveRestore, AFileCutShortIsRefusedAndTheSessionGoesOn) {
    allocate();
    ASSERT_EQ(save('y', "good"), 0);
    write_file("trunc.sav", read_file("good.sav").substr(0, 1500));
    m.b = 0x3C;
    be.push_key(key::of_char(' '));
    EXPECT_FALSE(s->read_setup("trunc.sav"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, 2);
    EXPECT_EQ(messages.back().text, "The session file cannot be restored:\n'trunc.sav'\n"
                                    "Ram read sync error: the file ends too early");
    EXPECT_EQ(m.b, 0x3C);
    EXPECT_TRUE(be.script_empty());
}

TEST_F(SaveRestore, AFileThatCannotBeOpenedIsRefusedWithTheSystemsReason) {
    allocate();
    m.x = 0x4321;
    be.push_key(key::enter);
    EXPECT_FALSE(s->read_setup("missing.sav"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(),
              (Message{ui::file_panel_text(session_refused, "missing.sav", "No such file or directory"), 2}));
    EXPECT_TRUE(m.allocated());
    EXPECT_EQ(m.x, 0x4321);
    EXPECT_TRUE(be.script_empty());
}

}  // namespace
}  // namespace korvu::test
