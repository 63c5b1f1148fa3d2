/*
 * Folds a run's figures per address into one entry per source line, going through the whole 64 K
 * address space.
 */
#include "debug/line_figures.h"

#include <algorithm>

namespace korvu::debug {

std::map<int, LineFigures> figures_by_line(const RunRecord& record, const std::function<int(uint16_t)>& line_of) {
    std::map<int, LineFigures> out;
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        const AddressRecord rec = record.at(uint16_t(a));
        if (rec.count == 0) continue;
        const int line = line_of(uint16_t(a));
        if (line < 0) continue;
        // Indexing creates the entry, so addresses that never ran or have no line must be skipped
        // before this.
        add_to_line(out[line], rec);
    }
    return out;
}

void add_to_line(LineFigures& line, const AddressRecord& ran) {
    line.count = std::max(line.count, ran.count);
    line.self += ran.self;
    line.total += ran.total;
}

}  // namespace korvu::debug
