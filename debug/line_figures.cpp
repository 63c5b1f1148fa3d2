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
        LineFigures& f = out[line];
        f.count = std::max(f.count, rec.count);
        f.self += rec.self;
        f.total += rec.total;
    }
    return out;
}

}  // namespace korvu::debug
