// Operand expressions of Motorola's assembler syntax: numbers ($ hex, % binary, @ octal,
// decimal, 'c characters), symbols, "*" for the location counter, unary - and ~, and the binary
// operators + - * / % & | ^ << >>, taken strictly from left to right with no precedence (as the
// AS11 family evaluates them, so "2+3*4" is 20), with parentheses to group.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvu::assembler {

// What a symbol looks like to an expression: its value, or nothing while it is not defined.
using SymbolLookup = std::function<std::optional<int32_t>(std::string_view name)>;

struct ExprResult {
    int32_t value = 0;
    bool known = true;         // every symbol in it was defined
    std::string error;         // empty when it parsed
    std::size_t error_at = 0;  // offset in the text of what the error is about
    std::string undefined;     // the first undefined symbol's name
    std::size_t undefined_at = 0;
};

// True for the characters of a symbol after its first (letters, digits, "_", "." and "$").
bool symbol_char(char c);
// True for the first character of a symbol (a letter, "_" or ".").
bool symbol_start(char c);

// The end of the character constant whose "'" is at `i`: past the character after it, and past
// a closing "'" when one follows ("'A" and "'A'" alike).
std::size_t character_constant_end(std::string_view text, std::size_t i);

// Evaluates `text` whole; `pc` is the value of "*".
ExprResult evaluate(std::string_view text, int32_t pc, const SymbolLookup& lookup);

}  // namespace korvu::assembler
