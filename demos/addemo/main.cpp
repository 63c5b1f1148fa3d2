// addemo: a preview of plotting the four analog channels of the 68HC11 over time, from a
// table of samples inside the program.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "demos/addemo/analog_plot.h"
#include "demos/demo.h"

using namespace korvu;
using namespace korvu::demos;

namespace {

const std::vector<std::string_view> kIntroduction = {
    "Welcome to the KORVU A/D - D/A demonstration program.  The next version",
    "of KORVU will support the ability to display the current input or output",
    "values of the four standard A/D - D/A channels found on the 48 pin",
    "Motorola MC68HC11-x8 micro-controller package.",
    "  ",
    "A graphics window (a display) or a terminal that shows sixel graphics is",
    "needed for this demo as well as the final product to operate properly.",
    "  ",
    "The next screen shows the states of the four analog input/outputs, please",
    "note that graphs one and four are A/D displays, while graphs two and",
    "three are D/A displays.  The definition of the graphs is determined by",
    "reading the simulated 68HC11's A/D registers.",
    "  ",
    "To exit the sample screen press [RETURN].",
    "  ",
    "Please wait a moment...",
};

const std::vector<std::string_view> kClosing = {
    "Hopefully, this brief display has given you an idea of the functionality",
    "of the next KORVU release.",
    "  ",
    "Please remember, a graphics window or a terminal that shows sixel ",
    "graphics is needed for this feature to operate properly.",
    "  ",
    "Thank you...",
};

// Handed to Demo::animate after each plotted segment, so it has no effect with --fast or --png.
constexpr int kSegmentMs = 30;

}  // namespace

int main(int argc, char** argv) {
    DemoOptions options;
    // A status of 0 or more means the run is already over, after help, version or a bad option; -1
    // lets the demo go on.
    if (const int status = read_demo_options(argc, argv, "addemo", "Plots the four analog channels of the 68HC11.", options); status >= 0) return status;
    Demo demo(options, "KORVU - Analog Channel Plot");
    demo.type_text(kIntroduction);

    graphics::Graphics g;
    const GraphicsStart start = demo.start_graphics(g);
    // start_graphics has already put the reason on standard error, so only the general text goes
    // to standard output. The closing text is skipped here, whereas not_shown falls through to it.
    if (start == GraphicsStart::driver_error) {
        std::fputs(std::string(kDriverError).c_str(), stdout);
        return 255;
    }
    if (start == GraphicsStart::shown) {
        addemo::draw_static_screen(g);
        // The channels are plotted one after the other, and the callback shows the picture after
        // each segment. With --fast or --png the callback does nothing, and the finished plot
        // first appears in wait_key.
        for (int k = 0; k < addemo::kChannels; ++k)
            addemo::plot_channel(g, k, [&] { demo.animate(g, kSegmentMs); });
        demo.wait_key(g);
        // Needed before exit_status, because this is where a PNG write error is taken over from
        // the presenter.
        demo.end_graphics(g);
    }

    demo.type_text(kClosing);
    return demo.exit_status("addemo");
}
