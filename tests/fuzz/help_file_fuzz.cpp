// The help file: indexed and shown on the headless screen, topic by topic, page by page; and
// the plain-text source it is built from, parsed and built.
//
// Input: one byte, the topic to show first (the others follow), then the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/headless.h"
#include "platform/platform.h"
#include "ui/colors.h"
#include "ui/help_file.h"
#include "ui/help_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    if (size < 1) return 0;
    const int first = data[0] % int(ui::help_file::kTopics + 2) - 1;  // -1 and 100 lie outside
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

    for (int id : {first, 0, 1, 26, 99}) {
        platform::HeadlessBackend be;
        be.mouse = false;
        platform::Platform plat{be};
        ui::Colors colors;
        ui::HelpPanel panel(plat, colors);
        panel.index(std::string(file));
        (void)panel.has_topic(id);
        for (int k = 0; k < 8; ++k) be.push_key(platform::key::pgdn);
        be.push_key(platform::key::esc);
        try {
            panel.open_help_panel(id);
        } catch (const platform::ScriptExhausted&) {
        }
    }

    const ui::help_file::Source source = ui::help_file::parse_source(file);
    if (source.errors.empty()) (void)ui::help_file::build(source.topics);
    return 0;
}
