#include "number_text.h"

#include <algorithm>
#include <clocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fp.h"

namespace kervano {
namespace {

char gDecimalSeparator = '.';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number that starts text (after any blanks the caller skipped), or 0.
std::size_t numberLength(std::string_view s, char localeSep) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && (s[i] == '.' || s[i] == localeSep)) {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) ++j, ++expDigits;
        if (expDigits > 0) i = j;
    }
    return i;
}

// Parses a number already known to be well formed, with sep as its decimal point.
double parseNumber(std::string_view s, char sep) {
    std::string text(s);
    for (char& c : text) {
        if (c == sep) c = '.';
        else if (c == 'D' || c == 'd') c = 'e';
    }
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+') ++begin;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow to zero is a number like any other; only too large a value overflows.
        const double probe = std::strtod(text.c_str(), nullptr);
        if (std::isinf(probe)) raise(err::Overflow);
        return probe;
    }
    if (ec != std::errc()) return 0.0;
    return finite(value);
}

// True when x lies exactly halfway between two multiples of 10^-decimals: x * 2^(decimals+1)
// is then an odd integer (and only then, since the tie must be a dyadic fraction).
bool isDecimalTie(double x, int decimals) {
    const double scaled = std::ldexp(x, decimals + 1);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0) return false;
    return std::floor(scaled) == scaled && std::fmod(std::fabs(scaled), 2.0) == 1.0;
}

double awayFromZero(double x) { return std::nextafter(x, x < 0 ? -INFINITY : INFINITY); }

void useLocaleSeparator(std::string& s) {
    if (gDecimalSeparator == '.') return;
    for (char& c : s)
        if (c == '.') c = gDecimalSeparator;
}

// The general fixed-point formatter: printf rounds the exact binary value correctly, ties to
// even, so exact ties are first moved away from zero.
void appendFixedByPrint(std::string& out, double x, int minIntegerDigits, int decimals) {
    if (x == 0.0) x = 0.0;  // no "-0.0000" for a negative zero
    if (isDecimalTie(x, decimals)) x = awayFromZero(x);
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    std::string s(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    // printf always writes one integer digit; a pattern may ask for more.
    const std::size_t signLen = (!s.empty() && s[0] == '-') ? 1 : 0;
    const std::size_t point = s.find('.');
    const std::size_t intDigits = (point == std::string::npos ? s.size() : point) - signLen;
    if (static_cast<int>(intDigits) < minIntegerDigits)
        s.insert(signLen, static_cast<std::size_t>(minIntegerDigits) - intDigits, '0');
    useLocaleSeparator(s);
    out += s;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
constexpr int kFastDecimals = 10;

// x * 10^decimals (below 4e15 in magnitude) rounded to the nearest integer, exact ties away from
// zero, decided on the exact product p + e (Dekker's product: 10^d = 2^d 5^d with 5^d below 2^26,
// so both halves of the split x multiply exactly). Only a p exactly half-way between integers can
// be moved across by e.
[[gnu::always_inline]] inline long long scaledRounded(double x, int decimals) {
    const double scale = kPowersOfTen[decimals];
    const double p = x * scale;
    // p rounded to the nearest integer, halves to even, as nearbyint does: below 2^52 the sum
    // with 2^52 has no fraction bits, so the addition rounds it and the subtraction is exact.
    constexpr double k2p52 = 4503599627370496.0;
    const double n0 = std::copysign((std::fabs(p) + k2p52) - k2p52, p);
    const double h = p - n0;  // exact: n0 is within half a unit of p
    if (h != 0.5 && h != -0.5) return static_cast<long long>(n0);
    // A tie of p: the rounding error e of the product decides.
    const double c = 134217729.0 * x;  // 2^27 + 1 splits x into two 26-bit halves
    const double hi = c - (c - x);
    const double lo = x - hi;
    const double e = (hi * scale - p) + lo * scale;
    double n = n0;
    if (h == 0.5) {
        if (e > 0 || (e == 0 && x > 0)) n = n0 + 1;
    } else {
        if (e < 0 || (e == 0 && x < 0)) n = n0 - 1;
    }
    return static_cast<long long>(n);
}

// "00" ... "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of u backwards from p, two at a time, at least `count` of them (zeros in
// front); returns where they begin.
[[gnu::always_inline]] inline char* writeDigitsBackwards(char* p, unsigned long long u, int count) {
    while (u >= 100 || count > 2) {
        const unsigned pair = static_cast<unsigned>(u % 100);
        u /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * pair, 2);
        count -= 2;
    }
    if (u >= 10 || count == 2) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    return p;
}

// Whether x takes the integer path: below 2^52 / 10^d the scaled value keeps fraction bits to
// round on; beyond it the general path is exact.
bool fixedFromInteger(double x, int minIntegerDigits, int decimals) {
    return decimals <= kFastDecimals && std::fabs(x) * kPowersOfTen[decimals] < 4.0e15 && minIntegerDigits <= 20;
}

// The fixed-point text of x from the rounded integer x * 10^D, written forward from out; D is a
// constant so that the splits by 10^D are multiplications.
template <int D>
char* writeFixedFromInteger(char* out, double x, int minIntegerDigits) {
    constexpr unsigned long long kScale = [] {
        unsigned long long p = 1;
        for (int i = 0; i < D; ++i) p *= 10;
        return p;
    }();
    const long long n = scaledRounded(x, D);
    const unsigned long long u = static_cast<unsigned long long>(n < 0 ? -n : n);
    const unsigned long long whole = u / kScale;
    int digits = 1;
    for (unsigned long long w = whole; w >= 10; w /= 10) ++digits;
    digits = std::max(digits, minIntegerDigits);
    // A negative value that rounds to zero keeps its sign, as printf writes it: the sign goes
    // with x < 0 (n < 0 only when x < 0). Written always and kept only then, without a branch:
    // scores are as often negative as not, and the branch would be mispredicted half the time.
    *out = '-';
    out += x < 0.0 ? 1 : 0;
    char* const end = out + digits + (D > 0 ? 1 + D : 0);
    if (D > 0) {
        writeDigitsBackwards(end, u % kScale, D);
        out[digits] = gDecimalSeparator;
    }
    writeDigitsBackwards(out + digits, whole, digits);
    return end;
}

char* writeFixedFromInteger(char* out, double x, int minIntegerDigits, int decimals) {
    using Writer = char* (*)(char*, double, int);
    static constexpr Writer kWriters[] = {writeFixedFromInteger<0>, writeFixedFromInteger<1>, writeFixedFromInteger<2>,
                                          writeFixedFromInteger<3>, writeFixedFromInteger<4>, writeFixedFromInteger<5>,
                                          writeFixedFromInteger<6>, writeFixedFromInteger<7>, writeFixedFromInteger<8>,
                                          writeFixedFromInteger<9>, writeFixedFromInteger<10>};
    static_assert(sizeof kWriters / sizeof kWriters[0] == kFastDecimals + 1);
    return kWriters[decimals](out, x, minIntegerDigits);
}

std::string formatScientific(double x) {
    if (x == 0.0) x = 0.0;
    char probe[64];
    std::snprintf(probe, sizeof probe, "%.17E", std::fabs(x));
    // d.dd5000... to full precision is a tie of the three-digit mantissa: round it away from 0.
    const std::string_view p(probe);
    if (p.size() > 5 && p.substr(4, 15) == "500000000000000") x = awayFromZero(x);
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.2E", x);
    std::string s(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    useLocaleSeparator(s);
    return s;
}

}  // namespace

char regionalDecimalSeparator() {
    char separator = '.';
    if (std::setlocale(LC_NUMERIC, "")) {
        const char* point = std::localeconv()->decimal_point;
        if (point && point[0] != '\0' && point[1] == '\0') separator = point[0];
    }
    std::setlocale(LC_NUMERIC, "C");
    return separator;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

char decimalSeparator() { return gDecimalSeparator; }
void setDecimalSeparator(char separator) { gDecimalSeparator = separator; }

bool isNumeric(std::string_view text) {
    const std::string_view s = trimSpaces(text);
    if (s.empty()) return false;
    return numberLength(s, gDecimalSeparator) == s.size();
}

double decimalValue(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);
    const std::size_t len = numberLength(s, '.');
    return len == 0 ? 0.0 : parseNumber(std::string_view(s).substr(0, len), '.');
}

std::optional<double> plainDecimalValue(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    if (readPlainDecimal(text.data(), end, value) != end) return std::nullopt;
    return value;
}

double localeValue(std::string_view text) {
    if (!isNumeric(text)) raise(err::TypeMismatch);
    const std::string_view s = trimSpaces(text);
    // Both "." and the user's separator are accepted as the decimal point by isNumeric.
    std::string normal(s);
    for (char& c : normal)
        if (c == gDecimalSeparator) c = '.';
    return parseNumber(normal, '.');
}

double roundHalfEven(double x) { return std::nearbyint(x); }

i16 cint16(double x) {
    if (!std::isfinite(x)) raise(err::Overflow);
    const double r = roundHalfEven(x);
    if (r < static_cast<double>(kInt16Min) || r > static_cast<double>(kInt16Max)) raise(err::Overflow);
    return static_cast<i16>(r);
}

i16 cint16(std::string_view text) { return cint16(localeValue(text)); }

std::string decimalText(long long n) { return std::to_string(n); }

NumberFormat::NumberFormat(std::string_view pattern) {
    if (pattern == "Scientific") {
        scientific_ = true;
        return;
    }
    const std::size_t point = pattern.find('.');
    for (char c : pattern.substr(0, point))
        if (c == '0') ++minIntegerDigits_;
    if (point != std::string_view::npos)
        for (char c : pattern.substr(point + 1))
            if (c == '0') ++decimals_;
}

char* NumberFormat::write(char* out, double x) const {
    if (!scientific_ && fixedFromInteger(x, minIntegerDigits_, decimals_))
        return writeFixedFromInteger(out, x, minIntegerDigits_, decimals_);
    std::string text;
    if (scientific_) text = formatScientific(x);
    else appendFixedByPrint(text, x, minIntegerDigits_, decimals_);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void NumberFormat::append(std::string& out, double x) const {
    char text[kMaxFixedText];
    if (!scientific_ && fixedFromInteger(x, minIntegerDigits_, decimals_)) {
        out.append(text, static_cast<std::size_t>(writeFixedFromInteger(text, x, minIntegerDigits_, decimals_) - text));
    } else if (scientific_) {
        out += formatScientific(x);
    } else {
        appendFixedByPrint(out, x, minIntegerDigits_, decimals_);
    }
}

void appendNumber(std::string& out, double x, std::string_view pattern) { NumberFormat(pattern).append(out, x); }

std::string formatNumber(double x, std::string_view pattern) {
    std::string out;
    appendNumber(out, x, pattern);
    return out;
}

std::string formatHhmmss(int hour, int minute, int second) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", hour % 100, minute % 100, second % 100);
    return buf;
}

}  // namespace kervano
