/*
 * Copies text while replacing the bytes a terminal could obey or that are not valid UTF-8.
 * escapedText walks the bytes once, keeping plain ones, copying whole sequences that utf8Length
 * accepts and escaping the rest singly.
 */
#include "escaped_text.h"

#include <cstdint>

namespace kervano {
namespace {

bool plainByte(unsigned char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; }

// The length of the valid UTF-8 sequence at the start of text, or 0: no overlong form, no
// surrogate, nothing beyond U+10FFFF, and no C1 control (which a terminal obeys as one).
std::size_t utf8Length(std::string_view text) {
    const auto c0 = static_cast<unsigned char>(text[0]);
    std::size_t n = 0;
    std::uint32_t code = 0;
    // 0xc0 and 0xc1 could only start overlong forms, and 0xf5 upwards would pass U+10FFFF, so
    // neither is a lead byte here.
    if (c0 >= 0xc2 && c0 <= 0xdf) n = 2, code = c0 & 0x1fu;
    else if (c0 >= 0xe0 && c0 <= 0xef) n = 3, code = c0 & 0x0fu;
    else if (c0 >= 0xf0 && c0 <= 0xf4) n = 4, code = c0 & 0x07u;
    else return 0;
    if (text.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if ((c & 0xc0u) != 0x80u) return 0;
        code = (code << 6) | (c & 0x3fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes e0 80 af decode to 0x2f, below the 0x800 a three-byte form needs, and are refused.
    // c2 9b gives 0x9b, a C1 control, so it is refused too.
    if (code < least[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code <= 0x9f) return 0;
    return n;
}

void appendEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
}

}  // namespace

std::string escapedText(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size() && plainByte(static_cast<unsigned char>(text[k]))) ++k;
    if (k == text.size()) return std::string(text);
    std::string out(text.substr(0, k));
    out.reserve(text.size() + 16);
    while (k < text.size()) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (plainByte(c)) {
            out += static_cast<char>(c);
            ++k;
        } else if (const std::size_t n = c >= 0x80 ? utf8Length(text.substr(k)) : 0) {
            out.append(text.substr(k, n));
            k += n;
        } else {
            appendEscape(out, c);
            // Moving on by one byte gives the next byte its own test: c2 followed by "A" becomes
            // \xc2 and then a plain A.
            ++k;
        }
    }
    return out;
}

}  // namespace kervano
