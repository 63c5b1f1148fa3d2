// Build-time font maker: writes a C++ source holding the 8 x 8 bitmap of every code page 437
// character, taken from a PSF1 console font with a Unicode table (gzip-compressed), and the
// strokes of characters 32-126 of a Hershey font in its .jhf text form.
//
//   korvu_fontgen FONT.jhf FONT.psf.gz OUT.cpp
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "korvu_fontgen: %s\n", why.c_str());
    std::exit(1);
}

struct Glyph {
    int left = 0;
    int right = 0;
    std::vector<std::pair<int, int>> points;  // (-128, -128) lifts the pen
};

// A .jhf record: 5 columns of glyph number, 3 of the pair count (the first pair is the left
// and right edge), then the pairs as letters with 'R' at 0; " R" lifts the pen. Long records
// go on over the next lines.
std::vector<Glyph> read_jhf(const std::string& path) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    std::vector<Glyph> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.find_first_not_of(" \r") == std::string::npos) continue;
        if (line.size() < 8) die("short record in " + path);
        const int pairs = std::stoi(line.substr(5, 3));
        std::string data = line.substr(8);
        while (int(data.size()) < 2 * pairs) {
            std::string more;
            if (!std::getline(in, more)) die("record cut short in " + path);
            data += more;
        }
        if (pairs < 1) die("record without edges in " + path);
        Glyph g;
        g.left = data[0] - 'R';
        g.right = data[1] - 'R';
        for (int i = 1; i < pairs; ++i) {
            const char cx = data[size_t(2 * i)], cy = data[size_t(2 * i + 1)];
            if (cx == ' ' && cy == 'R')
                g.points.emplace_back(-128, -128);
            else
                g.points.emplace_back(cx - 'R', cy - 'R');
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

std::string gunzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) die("cannot read " + path);
    std::string out;
    char buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    const bool bad = n < 0;
    gzclose(f);
    if (bad) die("cannot decompress " + path);
    return out;
}

// PSF1: magic 36 04, mode (bit 0: 512 glyphs, bits 1-2: a Unicode table follows), bytes a
// glyph; then the glyphs; then per glyph 16-bit code points ended by FFFF (FFFE starts a
// sequence of combining characters, which are skipped).
std::map<char32_t, std::vector<uint8_t>> read_psf(const std::string& path) {
    const std::string d = gunzip(path);
    if (d.size() < 4 || uint8_t(d[0]) != 0x36 || uint8_t(d[1]) != 0x04) die(path + " is not a PSF1 font");
    const int mode = uint8_t(d[2]);
    const size_t height = uint8_t(d[3]);
    if (height != 8) die(path + " is not an 8 x 8 font");
    const size_t count = (mode & 1) ? 512 : 256;
    if (!(mode & 6)) die(path + " has no Unicode table");
    size_t pos = 4 + count * height;
    if (d.size() < pos) die(path + " is cut short");
    std::map<char32_t, std::vector<uint8_t>> by_code;
    for (size_t g = 0; g < count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (pos + 2 > d.size()) die(path + ": Unicode table cut short");
            const unsigned u = uint8_t(d[pos]) | unsigned(uint8_t(d[pos + 1])) << 8;
            pos += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) in_sequence = true;
            if (in_sequence) continue;
            const auto* bits = reinterpret_cast<const uint8_t*>(d.data()) + 4 + g * height;
            by_code.emplace(char32_t(u), std::vector<uint8_t>(bits, bits + height));
        }
    }
    return by_code;
}

// The glyph showing `u`: the font's own, else a look-alike (the triangles as the font draws
// them, the reversed not sign mirrored), else the font's replacement character.
std::vector<uint8_t> glyph_for(const std::map<char32_t, std::vector<uint8_t>>& font, char32_t u) {
    const auto find = [&](char32_t c) {
        auto it = font.find(c);
        return it == font.end() ? std::vector<uint8_t>() : it->second;
    };
    if (auto g = find(u); !g.empty()) return g;
    static const std::map<char32_t, char32_t> look_alike = {
        {U'\u25BA', U'\u25B6'}, {U'\u25C4', U'\u25C0'}, {U'\u00A0', U' '}};
    if (auto it = look_alike.find(u); it != look_alike.end())
        if (auto g = find(it->second); !g.empty()) return g;
    if (u == U'\u2310')
        if (auto g = find(U'\u00AC'); !g.empty()) {
            for (uint8_t& row : g) {
                uint8_t m = 0;
                for (int b = 0; b < 8; ++b)
                    if (row & (1 << b)) m |= uint8_t(0x80 >> b);
                row = m;
            }
            return g;
        }
    return find(U'\uFFFD');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) die("usage: korvu_fontgen FONT.jhf FONT.psf.gz OUT.cpp");
    const std::vector<Glyph> strokes = read_jhf(argv[1]);
    if (strokes.size() < 95) die(std::string(argv[1]) + " has fewer than 95 characters");
    const auto bitmaps = read_psf(argv[2]);

    std::ostringstream o;
    o << "// Made by korvu_fontgen from " << argv[1] << " and " << argv[2] << ".\n"
      << "#include \"graphics/fonts.h\"\n\nnamespace korvu::graphics::fonts {\n\n"
      << "const uint8_t bitmap_8x8[256][8] = {\n";
    for (int c = 0; c < 256; ++c) {
        // Character 0 and 255 are blanks on the PC; every other one must be in the font.
        const char32_t u = c == 0 ? U' ' : korvu::platform::cp437_to_unicode(uint8_t(c));
        std::vector<uint8_t> rows = glyph_for(bitmaps, u);
        if (rows.empty()) die("the bitmap font has no glyph for character " + std::to_string(c));
        o << "    {";
        for (uint8_t b : rows) o << int(b) << ",";
        o << "},\n";
    }
    o << "};\n\nconst StrokeGlyph triplex_glyphs[stroke_chars] = {\n";
    size_t first = 0;
    for (int i = 0; i < 95; ++i) {
        o << "    {" << strokes[size_t(i)].left << ", " << strokes[size_t(i)].right << ", " << first << ", "
          << strokes[size_t(i)].points.size() << "},\n";
        first += strokes[size_t(i)].points.size();
    }
    o << "};\n\nconst int8_t triplex_points[][2] = {\n";
    for (int i = 0; i < 95; ++i) {
        o << "   ";
        for (auto [x, y] : strokes[size_t(i)].points) o << " {" << x << "," << y << "},";
        o << "\n";
    }
    o << "};\n\n}  // namespace korvu::graphics::fonts\n";

    std::ofstream out(argv[3]);
    out << o.str();
    out.close();
    if (!out) die(std::string("cannot write ") + argv[3]);
    return 0;
}
