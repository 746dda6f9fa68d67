#pragma once
// Numbers as text: the locale-aware numeric test, the locale-independent decimal conversion,
// the fixed report formats and the integer conversions with banker's rounding.
//
// The user's decimal separator is one setting, "." unless changed (tests use "," too). The
// report formats write it; the temporary phenotype file and the data readers never depend on it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "int16.h"

namespace kervano {

char decimalSeparator();
void setDecimalSeparator(char separator);

// The decimal separator of the user's regional settings, as the C library takes them from the
// environment (LC_ALL, then LC_NUMERIC, then LANG): "." when they name no installed locale or
// one whose separator is not one character. The C library's LC_NUMERIC is "C" afterwards, so
// that files are read and written the same way whatever the settings. The batch program sets
// the decimal separator from it at start, and so do the tests, so that a run of them in a
// decimal-comma locale runs every test that does not fix its own separator with ",".
char regionalDecimalSeparator();

// Restores the previous decimal separator when it goes out of scope.
class ScopedDecimalSeparator {
public:
    explicit ScopedDecimalSeparator(char separator) : previous_(decimalSeparator()) { setDecimalSeparator(separator); }
    ~ScopedDecimalSeparator() { setDecimalSeparator(previous_); }
    ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
    ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;

private:
    char previous_;
};

// text without its leading and trailing spaces (tabs and other blanks stay).
std::string_view trimSpaces(std::string_view text);

// True when text is a number: optional blanks, an optional sign, digits with an optional
// fraction (after "." or the user's decimal separator), an optional exponent (E or D), optional
// blanks. Nothing else, so "12 5", "1.5;2", "" and "-" are not numbers.
bool isNumeric(std::string_view text);

// The locale-independent conversion: blanks (space, tab, line feed) anywhere are ignored, then
// the longest leading number with "." as the decimal point is taken; 0 when there is none.
// A value beyond the double range is "Overflow".
double decimalValue(std::string_view text);

// decimalValue(text) in one pass, for text that is a plain decimal: an optional "-", digits
// with an optional "." and fraction, at least one digit and nothing else (so isNumeric(text)
// holds too), short enough to convert exactly in double arithmetic. Nothing for any other text,
// which takes decimalValue itself.
std::optional<double> plainDecimalValue(std::string_view text);

// The plain decimal that begins [begin, end), read up to the first character that cannot
// continue it: where that character is (end when there is none), value set; nullptr when what
// is read is not a plain decimal that converts exactly. Inline: readers call it per number.
inline const char* readPlainDecimal(const char* begin, const char* end, double& value) {
    // Up to 2^53 and 10^22 both numbers are exact doubles, so their quotient is the decimal
    // correctly rounded, as the general conversion gives it.
    static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr unsigned long long kExactMantissa = 1ULL << 53;
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    p += negative;
    unsigned long long mantissa = 0;
    int digits = 0;
    const char* point = nullptr;
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d <= 9) {
            mantissa = mantissa * 10 + d;
            if (++digits > 19) return nullptr;  // beyond 64 bits
        } else if (*p == '.' && !point) {
            point = p;
        } else {
            break;
        }
    }
    const long decimals = point ? p - point - 1 : 0;
    if (digits == 0 || mantissa > kExactMantissa || decimals > 22) return nullptr;
    const double magnitude = static_cast<double>(mantissa) / kExactPowers[decimals];
    value = negative ? -magnitude : magnitude;
    return p;
}

// The conversion in the user's regional format: "Type mismatch" unless isNumeric(text).
double localeValue(std::string_view text);

// x rounded to the nearest integer, halves to the even neighbour.
double roundHalfEven(double x);

// Conversions to a 16-bit integer, rounding halves to even: "Overflow" outside -32768..32767;
// the text form is "Type mismatch" unless isNumeric(text).
i16 cint16(double x);
i16 cint16(std::string_view text);

// A number in plain decimal: no leading blank, a minus sign when negative.
std::string decimalText(long long n);

// x in one of the report formats: "##0.0000", "##0.0000000000", "0.0" (and any pattern of the
// form [#...]0[.0...]), or "Scientific" (d.ddE+xx). Rounds to the nearest, halves away from
// zero; the decimal separator is the user's.
std::string formatNumber(double x, std::string_view pattern);

// Appends formatNumber(x, pattern) to out: the same text, without a temporary string or a
// formatted-print call for ordinary values (reports write millions of numbers).
void appendNumber(std::string& out, double x, std::string_view pattern);

// A report format taken apart once, for the many numbers of one report: append(out, x) appends
// formatNumber(x, pattern), the digits made from the rounded integer x * 10^decimals.
class NumberFormat {
public:
    explicit NumberFormat(std::string_view pattern);
    void append(std::string& out, double x) const;
    // The same text written at out, which has room for maxLength() characters; returns its end.
    char* write(char* out, double x) const;
    // The longest text write can give: printf's 511 characters and the integer digits in front.
    std::size_t maxLength() const { return scientific_ ? 32 : 511 + static_cast<std::size_t>(minIntegerDigits_); }

private:
    // The longest text of a number made from the rounded integer: 16 integer digits (or up to
    // 20 zeros asked for), a separator, 10 decimals and a sign.
    static constexpr std::size_t kMaxFixedText = 40;
    bool scientific_ = false;
    int minIntegerDigits_ = 0;
    int decimals_ = 0;
};

// Text made in one buffer, the numbers written straight into it: what the reports of millions
// of numbers are built in before they are written at once.
class TextBuilder {
public:
    void append(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void append(char c) {
        *room(1) = c;
        ++used_;
    }
    void append(const NumberFormat& format, double x) {
        char* at = room(format.maxLength());
        used_ += static_cast<std::size_t>(format.write(at, x) - at);
    }
    void reserve(std::size_t size) { room(size - std::min(size, used_)); }
    std::size_t size() const { return used_; }
    std::string_view view() const { return {text_.get(), used_}; }
    void clear() { used_ = 0; }  // the buffer is kept for what comes next

private:
    // Where n more characters go, the buffer grown (at least doubled) when it has no room.
    char* room(std::size_t n) {
        if (capacity_ - used_ < n) {
            capacity_ = std::max(2 * capacity_, used_ + n);
            std::unique_ptr<char[]> grown(new char[capacity_]);
            if (used_ > 0) std::memcpy(grown.get(), text_.get(), used_);
            text_ = std::move(grown);
        }
        return text_.get() + used_;
    }
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// The time of day as "hhmmss" (24-hour clock, two digits each).
std::string formatHhmmss(int hour, int minute, int second);

}  // namespace kervano
