#include "like.h"

#include <cstddef>

namespace kervano {
namespace {

// Whether pattern token at p matches character c; sets next to the index after the token.
bool matchToken(std::string_view pattern, std::size_t p, char c, std::size_t& next) {
    const char t = pattern[p];
    next = p + 1;
    if (t == '?') return true;
    if (t == '#') return c >= '0' && c <= '9';
    if (t != '[') return t == c;
    std::size_t close = pattern.find(']', p + 1);
    if (close == std::string_view::npos) return t == c;  // an unclosed "[" is a literal
    next = close + 1;
    std::size_t i = p + 1;
    bool negate = false;
    if (i < close && pattern[i] == '!') negate = true, ++i;
    bool found = false;
    for (; i < close; ++i) {
        if (i + 2 < close && pattern[i + 1] == '-') {
            if (c >= pattern[i] && c <= pattern[i + 2]) found = true;
            i += 2;
        } else if (pattern[i] == c) {
            found = true;
        }
    }
    return found != negate;
}

}  // namespace

bool like(std::string_view text, std::string_view pattern) {
    // Classic two-pointer wildcard match: every token but "*" consumes exactly one character,
    // so backtracking to the last star is enough and the cost stays O(text * pattern).
    std::size_t t = 0, p = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        std::size_t next = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && matchToken(pattern, p, text[t], next)) {
            p = next;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace kervano
