#include "assembler/source_listing.h"

#include <algorithm>

namespace korvu::assembler {

namespace {

constexpr std::size_t bytes_per_line = 6;
constexpr std::size_t source_column = 29;
constexpr std::size_t record_bytes = 32;

const char lower_digits[] = "0123456789abcdef";
const char upper_digits[] = "0123456789ABCDEF";

void hex(std::string& out, uint32_t v, int digits, const char* set = lower_digits) {
    for (int i = digits - 1; i >= 0; --i) out += set[(v >> (4 * i)) & 15];
}

}  // namespace

void ListingWriter::line(int number, std::optional<uint16_t> address, const std::vector<uint8_t>& bytes, std::string_view source) {
    const std::size_t start = text_.size();
    // Past 9999 lines the number wraps, so that the columns stay where the index reads them.
    text_ += std::to_string(10000 + number % 10000).substr(1);
    text_ += ' ';
    if (address) hex(text_, *address, 4);
    std::size_t i = 0;
    for (; i < bytes.size() && i < bytes_per_line; ++i) {
        text_ += ' ';
        hex(text_, bytes[i], 2);
    }
    if (source.empty()) {
        while (text_.size() > start && text_.back() == ' ') text_.pop_back();
    } else {
        text_.resize(std::max(text_.size() + 1, start + source_column), ' ');
        text_ += source;
    }
    text_ += '\n';
    for (; i < bytes.size(); i += bytes_per_line) {
        text_ += "    ";
        for (std::size_t k = i; k < bytes.size() && k < i + bytes_per_line; ++k) {
            text_ += ' ';
            hex(text_, bytes[k], 2);
        }
        text_ += '\n';
    }
}

std::string diagnostics_text(const SourceResult& r, int errors) {
    std::string out;
    int shown = 0;
    for (const Diagnostic& d : r.diagnostics) {
        if (!d.warning && ++shown > errors) break;
        out += d.format() + "\n";
    }
    if (r.errors > errors)
        out += "korvu-as: " + std::to_string(r.errors) + " errors (the first " + std::to_string(errors) + " shown)\n";
    else if (r.errors > 0)
        out += "korvu-as: " + std::to_string(r.errors) + (r.errors == 1 ? " error\n" : " errors\n");
    return out;
}

std::string symbol_table(const std::vector<AsmSymbol>& symbols) {
    std::string out = "\nSymbol table\n";
    for (const AsmSymbol& s : symbols) {
        out += "  ";
        hex(out, uint32_t(s.value) & 0xFFFF, 4);
        out += "  ";
        out += s.name;
        out += '\n';
    }
    return out;
}

std::string srecords(const std::vector<ImageChunk>& image, uint16_t start) {
    std::string out;
    auto record = [&](char type, uint16_t address, const uint8_t* data, std::size_t n) {
        out += 'S';
        out += type;
        unsigned sum = unsigned(n + 3) + (address >> 8) + (address & 0xFF);
        hex(out, unsigned(n + 3), 2, upper_digits);
        hex(out, address, 4, upper_digits);
        for (std::size_t i = 0; i < n; ++i) {
            hex(out, data[i], 2, upper_digits);
            sum += data[i];
        }
        hex(out, ~sum & 0xFF, 2, upper_digits);
        out += '\n';
    };
    for (const ImageChunk& c : image)
        for (std::size_t i = 0; i < c.bytes.size(); i += record_bytes)
            record('1', uint16_t(c.address + i), c.bytes.data() + i, std::min(record_bytes, c.bytes.size() - i));
    record('9', start, nullptr, 0);
    return out;
}

}  // namespace korvu::assembler
