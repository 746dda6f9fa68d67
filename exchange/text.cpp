/*
 * Cuts raw input into lines, words and numbers, and formats text and numbers for messages and
 * output. splitLines, trim and words return views into the caller's bytes, so the input must
 * outlive their results. parseNumber and parseCount check the whole text against their own grammar
 * and report a refusal in the result instead of throwing. No state is kept between calls.
 */
#include "text.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "exchange.h"

namespace kervano::exchange {
namespace {

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the digits at the start of text.
std::size_t digitsAt(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i - from;
}

}  // namespace

std::vector<Line> splitLines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<Line> lines;
    long number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        lines.push_back({bytes.substr(start, end - start), ++number});
        // Text without a line end still counts as a line, while a final line end adds no empty
        // one: "a" and "a\n" both give one line, "a\n\n" gives two.
        if (end == bytes.size()) break;
        start = end + 1;
        // CR LF is one line end; without this step its LF would count as an empty line and shift
        // every later number.
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlankChar(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlankChar(text.back())) text.remove_suffix(1);
    return text;
}

bool isBlankText(std::string_view text) { return trim(text).empty(); }

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlankChar(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlankChar(text[i])) ++i;
        // After trailing blanks start equals i at the end of the text, and no empty word is added.
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Only A to Z change, whatever the locale, so the bytes of UTF-8 letters stay as they are.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lower(b[k])) return false;
    return true;
}

std::string inQuotes(std::string_view text) {
    constexpr std::size_t kShown = 60;
    // The cut comes before the escaping, so the limit counts input bytes and the escaped result
    // may be longer.
    std::string out = "'" + escapedText(text.substr(0, kShown));
    if (text.size() > kShown) out += "...";
    return out + "'";
}

Number parseNumber(std::string_view text) {
    Number n;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
    const std::size_t begin = i;
    const std::size_t intDigits = digitsAt(text, i);
    i += intDigits;
    std::size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        fracDigits = digitsAt(text, ++i);
        i += fracDigits;
    }
    // "5." and ".5" pass, but a lone sign or point has no digit and stays NotANumber.
    if (intDigits + fracDigits == 0) return n;
    long exponent = 0;  // saturated: only its sign and rough size matter below
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t expDigits = digitsAt(text, i);
        if (expDigits == 0) return n;
        for (std::size_t k = i; k < i + expDigits; ++k)
            if (exponent < 1000000) exponent = exponent * 10 + (text[k] - '0');
        if (negativeExponent) exponent = -exponent;
        i += expDigits;
    }
    if (i != text.size()) return n;

    const char* last = text.data() + text.size();
    double value = 0.0;
    // from_chars accepts no leading "+", so it starts after the sign, which is applied at the end.
    // The scan above has already kept "inf" and "nan" from reaching it.
    const auto [ptr, ec] = std::from_chars(text.data() + begin, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Where the first significant digit stands decides: far left of the point is too large
        // (refused), far right is the zero the value rounds to.
        const std::string_view digits = text.substr(begin, intDigits + (fracDigits ? fracDigits + 1 : 0));
        // Counts the places from the first significant digit to the point. "1e400" gives 1 + 400,
        // above 0, so it is too large; "0.001e-400" gives -2 - 400, so it becomes 0.
        long position = static_cast<long>(intDigits);
        for (const char c : digits) {
            if (c == '.') continue;
            if (c != '0') break;
            --position;
        }
        if (position + exponent > 0) {
            n.status = Number::TooLarge;
            return n;
        }
        value = 0.0;
    } else if (ec != std::errc() || ptr != last) {
        return n;
    }
    n.status = Number::Ok;
    n.value = negative ? -value : value;
    return n;
}

Count parseCount(std::string_view text) {
    Count c;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    const std::size_t digits = digitsAt(text, i);
    if (digits == 0 || i + digits != text.size()) return c;
    c.ok = true;
    long value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        value = value * 10 + (text[k] - '0');
        // Stopping here keeps long digit runs from overflowing. 32768 itself must pass, because
        // "-32768" is in range; the check after the loop refuses it without the minus.
        if (value > kMaxCount + 1) {
            c.tooLarge = true;
            return c;
        }
    }
    c.value = negative ? -value : value;
    c.tooLarge = c.value > kMaxCount || c.value < -kMaxCount - 1;
    return c;
}

void appendShortest(std::string& out, double x) {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x);
    // A failed conversion appends nothing. With no format or precision given, to_chars writes the
    // fewest digits that read back to the same double.
    out.append(buf, ec == std::errc() ? ptr : buf);
}

std::string shortestText(double x) {
    std::string text;
    appendShortest(text, x);
    return text;
}

std::string alignedRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Rows may differ in length; c rises by one at a time, so adding one column is enough.
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], row[c].size());
        }
    std::string text;
    for (const auto& row : rows) {
        text += "  ";
        for (std::size_t c = 0; c < row.size(); ++c)
            text += row[c] + std::string(c + 1 < row.size() ? width[c] - row[c].size() + 3 : 0, ' ');
        text += "\n";
    }
    return text;
}

}  // namespace kervano::exchange
