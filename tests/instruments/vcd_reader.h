// A reader of the Value Change Dumps the tests make: the timescale, the signals by name and the
// levels each took, in the file's own time units, checking that time never goes back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace korvu::test {

struct VcdDump {
    std::string timescale;                                   // "100 ns"
    std::map<std::string, std::string> ids;                  // name ("PA6", "count [3]") to identifier
    std::map<std::string, std::vector<std::pair<int64_t, int>>> changes;  // by identifier
    int64_t end = 0;                                         // the last time stamp
    bool in_order = true;                                    // no time stamp below an earlier one

    // The changes of the signal named `name` (in time order).
    const std::vector<std::pair<int64_t, int>>& of(const std::string& name) const {
        static const std::vector<std::pair<int64_t, int>> none;
        auto id = ids.find(name);
        if (id == ids.end()) return none;
        auto c = changes.find(id->second);
        return c == changes.end() ? none : c->second;
    }
    // The level of `name` at time `t` (-1 before its first change).
    int at(const std::string& name, int64_t t) const {
        int level = -1;
        for (const auto& [time, v] : of(name))
            if (time <= t) level = v;
        return level;
    }
};

inline VcdDump read_vcd(const std::string& text) {
    VcdDump d;
    std::istringstream in(text);
    std::string line;
    bool body = false;
    int64_t now = 0;
    while (std::getline(in, line)) {
        if (!body) {
            std::istringstream words(line);
            std::string kw;
            words >> kw;
            if (kw == "$timescale") {
                std::string n, unit;
                words >> n >> unit;
                d.timescale = n + " " + unit;
            } else if (kw == "$var") {
                std::string type, width, id, name, rest;
                words >> type >> width >> id >> name;
                while (words >> rest && rest != "$end") name += " " + rest;
                d.ids.emplace(name, id);
            } else if (kw == "$enddefinitions") {
                body = true;
            }
            continue;
        }
        if (line.empty()) continue;
        if (line[0] == '#') {
            const int64_t t = std::stoll(line.substr(1));
            d.in_order = d.in_order && t >= now;
            now = d.end = t;
        } else if (line[0] == '0' || line[0] == '1') {
            d.changes[line.substr(1)].push_back({now, line[0] - '0'});
        } else {
            ADD_FAILURE() << "a line the dump should not hold: " << line;
        }
    }
    return d;
}

}  // namespace korvu::test
