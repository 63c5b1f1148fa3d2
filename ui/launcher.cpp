/*
 * Starts other programs on the terminal the simulator draws on, and puts the display in order when
 * they end. The editor and assembler pass a check for a configured name and then a dialog for
 * options, while korvu-as skips the dialog because its arguments are fixed. A child may leave
 * anything on the terminal, so its launcher ends with a cleared screen for the caller to redraw,
 * or with the saved cells put back. The launchers hand up the exit status, with -1 for a program
 * that did not run.
 */
#include "ui/launcher.h"

#include <unistd.h>

#include <cerrno>

#include "platform/data_folders.h"
#include "platform/process.h"
#include "ui/frame.h"

namespace korvu::ui {

// The cases are the codes platform::exec_error_code makes from the errno, not errno values, so a
// new case has to use that numbering. A code without a case gets the general text.
std::string spawn_error_text(int err) {
    switch (platform::exec_error_code(err)) {
    case 2: return "Error: Path or filename not found";
    case 8: return "Error: Program too big to fit in memory";
    case 19: return "Error: Invalid Argument, please check program name";
    case 20: return "Error: Internal error: #3";
    case 21: return "Error: Internal format error";
    default: return "Unable to run your program!";
    }
}

namespace {

// The underline the options are typed on, from column 22 of row 13.
constexpr int kOptionCells = 47;
// The help topic of the options prompt.
constexpr int kHelpOptions = 58;
// Below what an outside program left on the terminal: its messages stay until read.
constexpr std::string_view kReturnPrompt = "Press a key to return to KORVU";

// Clears the inside of the frame do_spawn draws at rows 10-14 and columns 10-70: three rows of 70
// - 10 - 1 = 59 cells from column 11. The frame and these numbers have to change together.
void blank_rows(Console& con) {
    for (int row = 11; row <= 13; ++row) {
        con.gotoxy(11, row);
        con.cputs(std::string(59, ' '));
    }
}

// The whole screen kept while `run` goes, put back after.
template <typename F>
auto keeping_screen(SimScreen& scr, const char* save_failure, const char* restore_failure, F run) {
    std::vector<Cell> saved;
    // Level 1 makes error_panel end the program, so `run` is not started without a saved screen to
    // go back to.
    if (!scr.con.gettext(1, 1, platform::kCols, platform::kRows, saved)) scr.error_panel(save_failure, 1);
    const auto cursor = scr.con.getcursor();
    // The result is held until the screen is back, so `run` must return a value; this is why
    // os_shell's lambda ends with a plain 0.
    const auto result = run();
    if (!scr.con.puttext(1, 1, platform::kCols, platform::kRows, saved)) scr.error_panel(restore_failure, 1);
    scr.con.screen().cursor.row = cursor.row;
    scr.con.screen().cursor.col = cursor.col;
    scr.con.hide_cursor();
    return result;
}

}  // namespace

int do_spawn(SimScreen& scr, const std::string& path, const std::string& program) {
    Console& con = scr.con;
    const Colors& c = scr.colors;
    const uint8_t saved_text = con.text_attribute();
    std::string options;
    scr.help.set_help_id(kHelpOptions);
    con.textattr(c.window_character_colors);
    frame(con, 10, 10, 14, 70);
    blank_rows(con);
    con.gotoxy(12, 11);
    con.cputs("Enter any command line options required by the program");
    con.gotoxy(12, 13);
    con.cputs("Options > _______________________________________________");
    con.gotoxy(22, 13);
    con.show_cursor();
    con.attr = c.window_character_colors;
    // The options may name files with their paths: they scroll along the underline.
    const Console::Line how = con.igets(options, kPathField, Console::Accept::text, kOptionCells);
    con.hide_cursor();
    scr.help.reset_help_id();
    int status = -1;
    if (how == Console::Line::text) {
        con.textattr(c.char_colors);
        frame(con, 11, 30, 13, 50);
        con.gotoxy(31, 12);
        con.cputs("    Running....    ");
        // run_child comes back only when the program has ended, so the box has to reach the
        // terminal before the call.
        con.platform.refresh();
        std::vector<std::string> argv{program};
        for (std::string& word : platform::split_options(options)) argv.push_back(std::move(word));
        const platform::ChildResult r =
            platform::run_child(con.platform.backend(), path.empty() ? program : path, argv, {}, kReturnPrompt);
        if (r.started) {
            status = r.status;
        } else {
            con.textattr(c.char_colors);
            frame(con, 10, 10, 14, 70);
            blank_rows(con);
            con.gotoxy(20, 11);
            con.cputs(spawn_error_text(r.error));
            con.gotoxy(20, 13);
            con.cputs("Press <RETURN> to continue");
            con.bloop();
            con.read_key();
        }
    }
    // The screen is cleared in char_colors first and the caller's attribute set after; in the
    // other order the blank cells would take the caller's colours.
    con.textattr(c.char_colors);
    con.clrscr();
    con.textattr(saved_text);
    // 0 passes silently, and so does -1: the user has either left the options prompt or already
    // read why the start failed.
    if (status > 0) scr.stat_write(format("%s ended with exit status %d", program.c_str(), status));
    return status;
}

namespace {
// The program of the configuration, or a beep and `missing` when there is none.
int spawn_configured(SimScreen& scr, const std::string& path, const std::string& program, std::string_view missing) {
    // The name alone decides whether something is configured. An empty `path` is allowed, since
    // do_spawn then runs `program` itself.
    if (program.empty()) {
        scr.con.bloop();
        scr.stat_write(missing);
        return -1;
    }
    return do_spawn(scr, path, program);
}
}  // namespace

int spawn_editor(SimScreen& scr, const Config& config) {
    return spawn_configured(scr, config.edit_path, config.editor,
                            "No editor specified, use option 5 to define the editor!");
}

int spawn_assembler(SimScreen& scr, const Config& config) {
    return spawn_configured(scr, config.asm_path, config.assembler,
                            "No assembler specified, use option 5 to define it!");
}

bool assembler_is_korvu_as(const Config& config) { return config.assembler == "korvu-as"; }

int assemble_source(SimScreen& scr, const Config& config, const std::string& source, const std::string& s19) {
    if (!assembler_is_korvu_as(config)) return spawn_assembler(scr, config);
    std::string program = config.asm_path;
    if (program.empty()) {
        const std::string beside = platform::executable_dir() + "/korvu-as";
        // With no folder configured, the copy beside the running executable is preferred if it may
        // be executed; otherwise the bare name is left to the search along PATH.
        program = ::access(beside.c_str(), X_OK) == 0 ? beside : config.assembler;
    }
    Console& con = scr.con;
    const platform::ChildResult r = platform::run_child(con.platform.backend(), program,
                                                        {config.assembler, "-l", "-o", s19, source}, {}, kReturnPrompt);
    con.textattr(scr.colors.char_colors);
    con.clrscr();
    if (!r.started) {
        scr.stat_write(spawn_error_text(r.error));
        return -1;
    }
    if (r.status > 0) scr.stat_write(format("%s: the source has errors (exit status %d)", config.assembler.c_str(), r.status));
    return r.status;
}

int spawn_assembler_keeping_screen(SimScreen& scr, const Config& config) {
    return keeping_screen(scr, "Assembler: screen save failed", "Assembler: screen restore failed",
                          [&] { return spawn_assembler(scr, config); });
}

void os_shell(SimScreen& scr) {
    keeping_screen(scr, "Shell: screen save failed", "os_Shell: screen restore failed", [&] {
        Console& con = scr.con;
        const std::string shell = platform::shell_program();
        const uint8_t saved_text = con.text_attribute();
        con.textattr(scr.colors.char_colors);
        con.clrscr();
        con.show_cursor();
        con.cputs("Type exit to return to KORVU");
        con.textattr(saved_text);
        const platform::ChildResult r = platform::run_child(con.platform.backend(), shell, {shell},
                                                            "Type exit to return to KORVU\n", kReturnPrompt);
        // Level 0 asks whether to proceed, and N ends the program from here, before keeping_screen
        // has put the old screen back.
        if (!r.started) scr.error_panel(format("Shell: couldn't run %s", shell.c_str()), 0);
        return 0;
    });
}

}  // namespace korvu::ui
