/*
 * Computes the value of an operand expression by recursive descent, in one pass over the text.
 * evaluate() makes a Parser for each call; its expression() folds binary operators onto a running
 * value, and term() reads one operand, calling itself for a sign and expression() for a
 * parenthesis. The position and the result are shared by all the methods, and the first error
 * recorded makes the callers unwind. An undefined symbol is no error: it counts as 0 and clears
 * `known`, so that the caller can decide what to do.
 */
#include "assembler/expression.h"

#include <algorithm>
#include <cctype>

namespace korvu::assembler {

// The cast matters: isalpha() is undefined for a negative char, which a byte above $7F can be.
bool symbol_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool symbol_char(char c) { return symbol_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// The end is held to the text's size, so a lone "'" at the end is accepted. From 0, "'A'" ends at
// 3 and "'A+1" at 2.
std::size_t character_constant_end(std::string_view text, std::size_t i) {
    i = std::min(text.size(), i + 2);
    return i < text.size() && text[i] == '\'' ? i + 1 : i;
}

namespace {

// Deep enough for any real program; a deeper nest is refused rather than filling the stack.
constexpr int max_nesting = 32;

// 99 is above every radix in use, so number() rejects other letters with its one digit test.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Serves a single run() and keeps only a view of the text and a reference to the lookup, so both
// must outlive it.
class Parser {
public:
    Parser(std::string_view t, int32_t pc, const SymbolLookup& lookup) : t_(t), pc_(pc), lookup_(lookup) {}

    ExprResult run() {
        r_.value = expression(0);
        // expression() stops quietly at what is not an operator; here such a rest becomes an
        // error, as the ")" of "1)" does.
        if (r_.error.empty() && i_ < t_.size()) fail(i_, std::string("unexpected '") + t_[i_] + "' in expression");
        return r_;
    }

private:
    // Keeps the first error only, so that outer levels, while unwinding, cannot replace the cause
    // with a consequence.
    void fail(std::size_t at, std::string text) {
        if (!r_.error.empty()) return;
        r_.error = std::move(text);
        r_.error_at = at;
    }
    bool failed() const { return !r_.error.empty(); }
    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }

    int32_t expression(int depth) {
        // The sum is kept unsigned so that overflow wraps modulo 2^32, where signed overflow would
        // be undefined.
        uint32_t v = uint32_t(term(depth));
        while (!failed() && i_ < t_.size()) {
            const std::size_t at = i_;
            char op = t_[i_];
            if (op == '<' || op == '>') {
                // A single "<" or ">" is no operator; it ends the expression and run() reports it.
                if (i_ + 1 >= t_.size() || t_[i_ + 1] != op) break;
                ++i_;
            } else if (op != '+' && op != '-' && op != '*' && op != '/' && op != '%' && op != '&' &&
                       op != '|' && op != '^') {
                break;
            }
            ++i_;
            // Reading a term, not a whole expression, is what makes the order strictly left to
            // right: "2+3*4" goes 2, 5, 20.
            const uint32_t rhs = uint32_t(term(depth));
            if (failed()) break;
            switch (op) {
            case '+': v += rhs; break;
            case '-': v -= rhs; break;
            case '*': v *= rhs; break;
            case '/':
            case '%':
                if (rhs == 0) {
                    // After an undefined symbol the zero may be only its placeholder, so the
                    // division gives 0 instead of an error.
                    if (r_.known) fail(at, "division by zero");
                    v = 0;
                } else if (int32_t(rhs) == -1) {
                    // Dividing the smallest int32_t by -1 would overflow, so the quotient is a
                    // wrapping negation and the remainder is 0.
                    v = op == '/' ? 0u - v : 0u;
                } else {
                    v = uint32_t(op == '/' ? int32_t(v) / int32_t(rhs) : int32_t(v) % int32_t(rhs));
                }
                break;
            case '&': v &= rhs; break;
            case '|': v |= rhs; break;
            case '^': v ^= rhs; break;
            // A count of 32 or more is undefined in C++ and gives 0 here; a negative count, being
            // unsigned, does too.
            case '<': v = rhs >= 32 ? 0 : v << rhs; break;
            // The shift is logical: "-1>>28" is 15.
            case '>': v = rhs >= 32 ? 0 : v >> rhs; break;
            }
        }
        return int32_t(v);
    }

    int32_t term(int depth) {
        // Each sign and parenthesis adds one level, so this bounds the recursion for both; 32
        // levels pass and the next is refused.
        if (depth > max_nesting) {
            fail(i_, "expression nested too deeply");
            return 0;
        }
        // "#" before a term changes nothing ("#base+#offset" is base+offset), as the AS11
        // family reads it.
        while (peek() == '#') ++i_;
        const std::size_t at = i_;
        const char c = peek();
        if (c == '-' || c == '~' || c == '+') {
            ++i_;
            // A sign takes just the next term, so "-2+3" is 1.
            const uint32_t v = uint32_t(term(depth + 1));
            return int32_t(c == '-' ? 0u - v : c == '~' ? ~v : v);
        }
        if (c == '(') {
            ++i_;
            const int32_t v = expression(depth + 1);
            if (failed()) return 0;
            if (peek() != ')') {
                fail(at, "missing ')'");
                return 0;
            }
            ++i_;
            return v;
        }
        // Position alone tells the meanings of "*" apart: "**2" is the location counter times 2.
        if (c == '*') {
            ++i_;
            return pc_;
        }
        if (c == '\'') {
            if (i_ + 1 >= t_.size()) {
                fail(at, "missing character after '");
                return 0;
            }
            // Read as unsigned, so a byte above $7F does not turn negative.
            const int32_t v = static_cast<unsigned char>(t_[i_ + 1]);
            i_ = character_constant_end(t_, i_);
            return v;
        }
        // "%" where a term is due starts a binary number, while after a term it is the remainder:
        // "7%%10" is 7 modulo 2, so 1.
        if (c == '$' || c == '%' || c == '@' || std::isdigit(static_cast<unsigned char>(c))) return number();
        if (c == ':') {
            fail(at, "'" + std::string(word_at(at)) + "': a label with ':' in front is of another assembler dialect, not taken by korvu-as");
            return 0;
        }
        if (symbol_start(c)) {
            while (i_ < t_.size() && symbol_char(t_[i_])) ++i_;
            if (peek() == '@') {
                fail(at, "'" + std::string(word_at(at)) + "': local labels with '@' are of another assembler dialect, not taken by korvu-as");
                return 0;
            }
            const std::string_view name = t_.substr(at, i_ - at);
            if (std::optional<int32_t> v = lookup_(name)) return *v;
            // Only the first undefined symbol is named; later ones leave it in place.
            if (r_.known) {
                r_.undefined = std::string(name);
                r_.undefined_at = at;
            }
            r_.known = false;
            return 0;
        }
        if (c == '\0')
            fail(at, "missing value in expression");
        else
            fail(at, std::string("unexpected '") + c + "' in expression");
        return 0;
    }

    // The word at `at`: what an error about a construct of another dialect names.
    std::string_view word_at(std::size_t at) const {
        // Starting one further on takes in the first character whatever it is, such as the ":" of
        // a label.
        std::size_t end = at + 1;
        while (end < t_.size() && (symbol_char(t_[end]) || t_[end] == '@')) ++end;
        return t_.substr(at, end - at);
    }

    int32_t number() {
        const std::size_t at = i_;
        int radix = 10;
        switch (t_[i_]) {
        case '$': radix = 16, ++i_; break;
        case '%': radix = 2, ++i_; break;
        case '@': radix = 8, ++i_; break;
        default: break;
        }
        const std::size_t first = i_;
        uint64_t v = 0;
        bool too_large = false;
        while (i_ < t_.size() && std::isalnum(static_cast<unsigned char>(t_[i_]))) {
            const int d = digit_value(t_[i_]);
            if (d >= radix) {
                while (i_ < t_.size() && std::isalnum(static_cast<unsigned char>(t_[i_]))) ++i_;
                fail(at, "bad number '" + std::string(t_.substr(at, i_ - at)) + "'");
                return 0;
            }
            v = v * unsigned(radix) + unsigned(d);
            // Going back to 0 keeps v from overflowing however long the number is, while the scan
            // goes on to find its end or a bad digit.
            if (v > 0xFFFFFFFFu) too_large = true, v = 0;
            ++i_;
        }
        // A prefix without digits, such as a lone "$", ends here.
        if (i_ == first) {
            fail(at, "bad number '" + std::string(t_.substr(at, i_ - at)) + "'");
            return 0;
        }
        if (too_large) {
            fail(at, "number '" + std::string(t_.substr(at, i_ - at)) + "' is too large");
            return 0;
        }
        // The full 32 bits are accepted, so $FFFFFFFF comes back as -1.
        return int32_t(uint32_t(v));
    }

    std::string_view t_;
    int32_t pc_;
    const SymbolLookup& lookup_;
    std::size_t i_ = 0;
    ExprResult r_;
};

}  // namespace

// The Parser is a temporary that ends with this call, so its reference to `lookup` cannot dangle.
ExprResult evaluate(std::string_view text, int32_t pc, const SymbolLookup& lookup) {
    return Parser(text, pc, lookup).run();
}

}  // namespace korvu::assembler
