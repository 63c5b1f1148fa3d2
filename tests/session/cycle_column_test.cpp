// The source view's cycle column on the example: shown and hidden by P, counted only while
// shown, from 0 again after a reset, its figures those of korvu-run's profile, and its layout.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/keys.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct CycleColumnTest : SessionFixture {
    void SetUp() override {
        copy_example("demo");
        be.push_key(key::enter);
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
        messages.clear();
    }
    // Every row of the source view from its top, as many as the listing has, with the column.
    std::vector<SourceView::Row> all_rows() {
        s->source_view.key(key::pgup, m, 1000);  // its marked line to the top
        return s->source_view.rows(m, s->points.breakpoints, 1000, s->line_cycles.get());
    }
    std::optional<uint64_t> cycles_at(uint16_t address) {
        for (const SourceView::Row& r : all_rows())
            if (r.address == address) return r.cycles;
        return std::nullopt;
    }
    static constexpr uint16_t kJsrDelay = 0xE023;  // main's `jsr delay`, first reached after the set-up
};

TEST_F(CycleColumnTest, PShowsTheColumnCountingFromThenAndHidesIt) {
    s->command(key::f(2));  // the vector fetch and lds: before the column, not counted
    s->command(key::f(2));
    EXPECT_EQ(s->line_cycles, nullptr);
    EXPECT_EQ(s->debugger.record, nullptr) << "nothing recorded while the column is hidden";
    s->command(key::of_char('p'));
    EXPECT_TRUE(s->source_view_on) << "the column is the source view's";
    EXPECT_TRUE(said("Cycles per line: counted from now, P hides them"));
    ASSERT_NE(s->line_cycles, nullptr);
    EXPECT_EQ(s->debugger.record, s->line_cycles.get());
    EXPECT_EQ(cycles_at(0xE000), 0u) << "lds ran before the column";
    s->command(key::f(2));  // ldx #REGS: 3 cycles
    s->command(key::f(2));  // ldaa #$40: 2
    EXPECT_EQ(cycles_at(0xE003), 3u);
    EXPECT_EQ(cycles_at(0xE006), 2u);
    EXPECT_EQ(cycles_at(0xE008), 0u) << "not yet run";

    be.push_key(key::enter);
    s->command(key::f(3));  // a reset: counted from 0 again
    EXPECT_EQ(cycles_at(0xE003), 0u);
    s->command(key::of_char('P'));
    EXPECT_EQ(s->line_cycles, nullptr);
    EXPECT_EQ(s->debugger.record, nullptr);
    EXPECT_TRUE(said("Cycles per line hidden"));
    EXPECT_EQ(cycles_at(0xE003), std::nullopt);
}

TEST_F(CycleColumnTest, TheFiguresAreThoseOfKorvuRunsProfileForTheSameRun) {
    s->command(key::of_char('p'));
    s->points.breakpoints[0] = kJsrDelay;
    s->command(key::f(4));
    ASSERT_EQ(m.pc, kJsrDelay);
    const std::string json = (dir / "profile.json").string();
    const std::string cmd = std::string(KORVU_RUN_BIN) + " " + (dir / "demo.s19").string() + " --until E023 --profile-json " +
                            json + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(json);
    const nlohmann::json p = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(p["cycles"].get<int64_t>(), m.cycles) << "the same run";
    ASSERT_GT(p["lines"].size(), 20u);
    uint64_t sum = 0;
    for (const auto& line : p["lines"]) {
        const uint16_t at = uint16_t(std::stoul(line["address"].get<std::string>(), nullptr, 16));
        EXPECT_EQ(cycles_at(at), line["self"].get<uint64_t>()) << line.dump();
        sum += line["self"].get<uint64_t>();
    }
    uint64_t shown = 0;
    for (const SourceView::Row& r : all_rows()) shown += r.cycles.value_or(0);
    EXPECT_EQ(shown, sum) << "no line counted that the profile has not";
}

TEST_F(CycleColumnTest, TheColumnStandsAtTheVisibleRightEndOfTheCodeWindow) {
    // The register window narrows the code window: its right margin is 66.
    for (bool registers : {false, true}) {
        if (registers) s->command(key::of_char('R'));
        s->command(key::of_char('P'));
        s->points.breakpoints[0] = kJsrDelay;
        s->command(key::f(4));
        s->points.breakpoints[0] = 0;
        // The row of `bsr program_table`, 6 cycles: its bar and last digit in sight.
        const int right = registers ? 66 : 79;
        bool found = false;
        for (int row = 3; row <= 21 && !found; ++row) {
            const std::string t = row_text(row);
            if (t.find("bsr   program_table") == std::string::npos) continue;
            found = true;
            EXPECT_EQ(t.substr(size_t(right - 12), 10), std::string(1, char(179)) + "        6") << registers << "\n" << t;
        }
        EXPECT_TRUE(found) << registers;
        s->command(key::of_char('P'));
        be.push_key(key::enter);
        s->command(key::f(3));
    }
}

TEST(CycleColumnLine, EachFigureInNinePlaces) {
    struct Case {
        std::optional<uint64_t> cycles;
        const char* column;
    };
    const Case cases[] = {
        {std::nullopt, "         "},  // no code on the line
        {0, "        -"},             // code that did not run
        {7, "        7"},
        {999'999'999, "999999999"},
        {1'234'567'890, "  1234.6M"},  // as the register window shortens its count
    };
    for (const Case& c : cases) {
        SourceView::Row r;
        r.text = " $E000 \xb3 text";
        r.cycles = c.cycles;
        const std::string s = SourceView::line(r, 40, true);
        EXPECT_EQ(s.size(), 40u);
        EXPECT_EQ(s.substr(0, 30), std::string(" $E000 \xb3 text") + std::string(17, ' '));
        EXPECT_EQ(s.substr(30), std::string(1, char(179)) + c.column) << c.column;
        EXPECT_EQ(SourceView::line(r, 40, false), std::string(" $E000 \xb3 text") + std::string(27, ' ')) << "no column";
    }
}

}  // namespace
}  // namespace korvu::test
