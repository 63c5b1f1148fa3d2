/*
 * Shows the program around pc as rows, from the listing's source lines where one covers pc and
 * from disassembly elsewhere. A place is either a listing line or an address, and stepping stays
 * within its kind. Loading a listing builds the tables between lines and addresses and forgets the
 * followed pc, so the next draw or key press places the view anew. Keys move only the mark;
 * drawing the rows then scrolls the top until the mark is in sight, and each row becomes text in a
 * separate step.
 */
#include "session/source_view.h"

#include <algorithm>

#include "cpu/format.h"
#include "cpu/machine.h"
#include "debug/line_figures.h"
#include "platform/keys.h"
#include "ui/sim_screen.h"

namespace korvu {

namespace {
constexpr char kBar = char(179);   // the column separator, as in the trace
constexpr unsigned kLongest = 5;   // bytes of the longest instruction
constexpr int kContextAbove = 3;   // rows above pc's line when the view follows it

std::string expand_tabs(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\t') {
            // Fills up to the next multiple of 8: after 3 characters a tab adds 5 blanks, after 8
            // it adds 8.
            out.append(8 - out.size() % 8, ' ');
        } else if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}
}  // namespace

// The text must be the one the listing's offsets were taken from. With no open listing, every
// address keeps line -1 and the view disassembles.
void SourceView::set_listing(const ListingIndex& listing, std::string_view text) {
    lines_.clear();
    address_.clear();
    line_addresses_.clear();
    line_of_.assign(0x10000, -1);
    followed_pc_.reset();
    if (!listing.open()) return;
    layout_ = listing.layout();
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        const std::size_t end = text.find('\n', pos);
        lines_.emplace_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    address_.assign(lines_.size(), std::nullopt);
    std::vector<int32_t> entry_line(listing.size(), -1);
    for (std::size_t n = 0; n < listing.size(); ++n) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), listing.offset(n));
        const std::size_t line = std::size_t(it - starts.begin()) - 1;
        entry_line[n] = int32_t(line);
        // Several entries can fall on one line; the first gives the address shown.
        if (!address_[line]) address_[line] = listing.address(n);
    }
    line_addresses_.resize(lines_.size());
    // Inverts the lookup once for all 64 K addresses, so a line also knows every address that
    // resolves to it, which the cycle sums need.
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (const int n = listing.search_for(uint16_t(a)); n >= 0 && std::size_t(n) < entry_line.size()) {
            line_of_[a] = entry_line[std::size_t(n)];
            line_addresses_[std::size_t(line_of_[a])].push_back(uint16_t(a));
        }
}

SourceView::Place SourceView::place_of(uint16_t addr) const {
    if (!line_of_.empty() && line_of_[addr] >= 0) return {true, std::size_t(line_of_[addr]), 0};
    return {false, 0, addr};
}

std::optional<SourceView::Place> SourceView::after(Machine& m, const Place& p) const {
    if (p.listing) {
        if (p.line + 1 >= lines_.size()) return std::nullopt;
        return Place{true, p.line + 1, 0};
    }
    uint16_t next = 0;
    m.disassemble(p.address, next);
    if (next <= p.address) return std::nullopt;  // the end of memory
    return Place{false, 0, next};
}

std::optional<SourceView::Place> SourceView::before(Machine& m, const Place& p) const {
    if (p.listing) {
        if (p.line == 0) return std::nullopt;
        return Place{true, p.line - 1, 0};
    }
    // The nearest start whose instruction ends where this one begins.
    for (unsigned k = 1; k <= kLongest && k <= p.address; ++k) {
        // Shorter distances are tried first, so an operand byte that decodes as a one-byte
        // instruction wins over the longer instruction it belongs to. Stepping up and down again
        // may therefore not retrace the same addresses.
        uint16_t next = 0;
        m.disassemble(uint16_t(p.address - k), next);
        if (next == p.address) return Place{false, 0, uint16_t(p.address - k)};
    }
    if (p.address == 0) return std::nullopt;
    // No start fits, so it goes back a single byte; the view can still move up through data.
    return Place{false, 0, uint16_t(p.address - 1)};
}

void SourceView::follow(Machine& m) {
    mark_ = place_of(m.pc);
    top_ = mark_;
    // Near the start there may be fewer places above; the top then stays at the first one.
    for (int i = 0; i < kContextAbove; ++i)
        if (const auto b = before(m, top_)) top_ = *b;
    followed_pc_ = m.pc;
}

SourceView::Row SourceView::row_at(Machine& m, const Place& p) const {
    Row r;
    if (p.listing) {
        const std::string& raw = lines_[p.line];
        const std::string_view src = source_text(raw, layout_);
        // A line with no source part: a blank source line (its text after a tab), or the
        // listing's own (headers, the symbol table).
        const bool own = src.empty() && raw.find('\t') == std::string::npos;
        const std::string text = expand_tabs(own ? std::string_view(raw) : src);
        r.address = address_[p.line];
        r.text = r.address ? format(" $%04X %c ", unsigned(*r.address), kBar) + text
                           : std::string(7, ' ') + kBar + ' ' + text;
        r.current = r.address && line_of_[m.pc] == int32_t(p.line);
    } else {
        uint16_t next = 0;
        const InsnText t = m.disassemble(p.address, next);
        std::string label;
        if (labels_) {
            // Equates are passed over, and of several labels at one address the last in the table
            // is shown.
            for (const debug::Label& l : labels_->all())
                if (!l.equate && l.address == p.address) label = l.name;
        }
        r.address = p.address;
        r.text = format(" $%04X %c %-11s ", unsigned(p.address), kBar, label.c_str()) + insn_string(t);
        r.current = p.address == m.pc;
    }
    return r;
}

std::vector<SourceView::Row> SourceView::rows(Machine& m, const std::array<uint16_t, 11>& breakpoints, int count,
                                              const debug::RunRecord* record) {
    // A changed pc moves the mark back to it; while pc stays put, the user's mark is kept.
    if (!followed_pc_ || *followed_pc_ != m.pc) follow(m);
    // The marked line stays in sight.
    auto order = [](const Place& p) { return p.listing ? p.line : p.address; };
    // Line numbers and addresses do not compare, so a top of the other kind is replaced outright.
    if (mark_.listing != top_.listing || order(mark_) < order(top_)) top_ = mark_;
    for (;;) {
        Place end = top_;
        int n = 1;
        for (; n < count; ++n) {
            const auto a = after(m, end);
            if (!a || end == mark_) break;
            end = *a;
        }
        // Disassembly from the top can step over the mark's address; passing it also ends the
        // search, and then no row carries the mark.
        if (end == mark_ || order(end) >= order(mark_)) break;
        top_ = *after(m, top_);
    }
    std::vector<Row> out;
    std::optional<Place> p = top_;
    for (int i = 0; i < count && p; ++i, p = after(m, *p)) {
        Row r = row_at(m, *p);
        r.marked = *p == mark_;
        if (record && r.address) {
            // A line's figures as korvu-run's profile sums them; only the rows shown are summed.
            debug::LineFigures f;
            if (!p->listing)
                debug::add_to_line(f, record->at(p->address));
            else
                for (const uint16_t a : line_addresses_[p->line]) debug::add_to_line(f, record->at(a));
            r.cycles = f.self;
        }
        // A slot of 0 counts as empty, so address $0000 gets no mark, and the last of the eleven
        // slots is not compared.
        if (r.address)
            for (int k = 0; k < 10; ++k)
                if (breakpoints[std::size_t(k)] != 0 && breakpoints[std::size_t(k)] == *r.address) r.breakpoint = true;
        out.push_back(std::move(r));
    }
    return out;
}

std::string SourceView::line(const Row& row, std::size_t width, bool cycles) {
    // The marks go into the blanks around the address, so the bar stays under the frame's.
    std::string s = row.text;
    if (!s.empty() && row.breakpoint) s[0] = kBreakpointMark;
    if (s.size() > 6 && row.current) s[6] = kCurrentMark;
    if (!cycles || width <= kCycleColumn) {
        s.resize(width, ' ');
        return s;
    }
    // Cuts long text as well as padding short text. The figures are nine wide, so kCycleColumn
    // must leave nine after the bar for rows to be equally long.
    s.resize(width - kCycleColumn, ' ');
    s += kBar;
    // Code that did not run shows "-"; counts past nine digits as the register window has them.
    if (!row.cycles) return s + std::string(kCycleColumn - 1, ' ');
    const uint64_t c = *row.cycles;
    if (c == 0) return s + format("%9s", "-");
    return s + (c <= 999'999'999 ? format("%9llu", static_cast<unsigned long long>(c)) : ui::cycle_count_text(int64_t(c)));
}

// Returns false for a key it does not use, leaving the mark alone. Steps beyond either end are
// dropped, so a page up near the start stops at the first place.
bool SourceView::key(uint16_t k, Machine& m, int page) {
    namespace key = platform::key;
    if (!followed_pc_) follow(m);
    int steps = 0;
    if (k == key::up) steps = -1;
    else if (k == key::down) steps = 1;
    else if (k == key::pgup) steps = -page;
    else if (k == key::pgdn) steps = page;
    else if (k == key::home) {
        follow(m);
        return true;
    } else {
        return false;
    }
    for (; steps < 0; ++steps)
        if (const auto b = before(m, mark_)) mark_ = *b;
    for (; steps > 0; --steps)
        if (const auto a = after(m, mark_)) mark_ = *a;
    return true;
}

// From a line without code it takes the next line below that has an address; when none follows,
// there is no address.
std::optional<uint16_t> SourceView::marked_address() const {
    if (!mark_.listing) return mark_.address;
    for (std::size_t line = mark_.line; line < address_.size(); ++line)
        if (address_[line]) return address_[line];
    return std::nullopt;
}

}  // namespace korvu
