// iodemo: a preview of user screens of LEDs, seven-segment displays and gauges showing what a
// simulated program does with its ports; every value comes from the program itself.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "demos/demo.h"
#include "demos/iodemo/io_devices.h"

using namespace korvu;
using namespace korvu::demos;

namespace {

const std::vector<std::string_view> kIntroduction = {
    "Welcome to the KORVU I/O demonstration program.  The next version",
    "of KORVU will allow you to graphically represent the output/status",
    "of the micro-controller system hardware under simulation.  For",
    "example if your program is designed to control LEDs, analog gauges",
    "and seven segment displays you can simply define which ports are to",
    "be monitored and the position and type of the display device.",
    " ",
    "A graphics window (a display) or a terminal that shows sixel graphics is",
    "needed for this demo as well as the final product to operate properly.",
    " ",
    "An example of a typical user definition file is as follows:",
    " ",
    "    device=LED,position=(100,100),port=$1012,title=\"Power\";",
    "    device=SSEG,position=(100,200),digits=2,port=$03ed,title=\"Count\";",
    "    device=GAUGE,position=(100,300),port=$103e,title=\"Strain\",min=0,max=10;",
    " ",
    "This displays a screen with a single LED, a seven segment display and an",
    "analog gauge at the defined positions, who's values are defined by the",
    "indicated 68HC11 memory locations/ports.  The next screen shows what the",
    "screen defined above will look like...",
    " ",
    "To exit the following sample screens press [RETURN].  Please wait a moment...",
};

const std::vector<std::string_view> kIntermediate = {
    "Now let's try something a little more ambitious...",
    "  ",
    "Please wait a moment...",
};

const std::vector<std::string_view> kClosing = {
    "Hopefully, this brief demonstration has given you an idea of the ",
    "functionality of the next KORVU release.",
    "  ",
    "Please remember, a graphics window or a terminal that shows sixel ",
    "graphics is needed for this feature to operate properly.",
    "  ",
    "Thank you...",
};

// At this pace the 16 passes take at least 0.8 seconds before they repeat.
constexpr int kPassMs = 50;
constexpr const char* kWhat = "Shows a screen of LEDs, seven-segment displays and gauges.";

// The text is copied into a string to add the newline and to give fputs a null-terminated string.
int driver_error() {
    std::fputs((std::string(kDriverError) + "\n").c_str(), stdout);
    return 255;
}

}  // namespace

int main(int argc, char** argv) {
    DemoOptions options;
    if (const int status = read_demo_options(argc, argv, "iodemo", kWhat, options); status >= 0) return status;
    Demo demo(options, "KORVU - I/O Devices");
    demo.type_text(kIntroduction);

    graphics::Graphics g;
    // Done before graphics start, so a missing font ends the program while the terminal is still
    // in its normal state. Both screens set this font for their headings.
    if (g.register_font(graphics::triplex_font) != graphics::triplex_font) return driver_error();
    // One table serves both screens, as each clears it before registering its own LEDs.
    iodemo::LedTable leds;
    // Where graphics cannot be shown, the screens and their waits are left out: nobody would
    // see what is waited for.
    GraphicsStart start = demo.start_graphics(g);
    if (start == GraphicsStart::driver_error) return driver_error();
    if (start == GraphicsStart::shown) {
        iodemo::sample_screen(g, leds);
        demo.wait_key(g);
        // Closes g so that the second screen can start on the same object, and keeps the PNG frame
        // count for it.
        demo.end_graphics(g);
    }

    demo.type_text(kIntermediate);

    // Graphics are started afresh, so the outcome is checked again and need not match the first
    // one.
    start = demo.start_graphics(g);
    if (start == GraphicsStart::driver_error) return driver_error();
    if (start == GraphicsStart::shown) {
        iodemo::io_screen(g, leds);
        // With PNG output no key is waited for, so the animation is a single round of 16 passes,
        // each presented once, rather than a loop that only a key would end.
        if (demo.writing_png()) {
            for (int n = 0; n < iodemo::kPasses; ++n) {
                iodemo::io_pass(g, leds, n);
                g.present();
            }
        } else {
            // Shows the frame and the LEDs in their starting states before the first pass changes
            // them.
            g.present();
            // The key is checked without waiting, once per pass, and n goes from 15 back to 0.
            for (int n = 0; !demo.key_waiting(g); n = (n + 1) % iodemo::kPasses) {
                // Uses pace rather than animate, since animate would do nothing with --fast and
                // the loop would run at full speed.
                demo.pace(g, kPassMs);
                iodemo::io_pass(g, leds, n);
                g.present();
            }
            // Takes the key that ended the loop, so that it is not still waiting when something
            // later asks for one.
            demo.read_key(g);
        }
        demo.end_graphics(g);
    }

    demo.type_text(kClosing);
    // Comes after both screens have ended, so an error writing PNG files on either one gives
    // status 1.
    return demo.exit_status("iodemo");
}
