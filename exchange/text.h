#pragma once
// Text as the importers see it: lines split at LF, CR LF or a lone CR (a UTF-8 byte-order mark
// at the start skipped), words, numbers, and text quoted safely in a message.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kervano::exchange {

// One line of an input, without its line end, numbered from 1 as an editor shows it.
struct Line {
    std::string_view text;  // a view into the input, which must outlive it
    long number = 0;
};

std::vector<Line> splitLines(std::string_view bytes);

// The text without leading and trailing blanks (space, tab, vertical tab, form feed).
std::string_view trim(std::string_view text);
bool isBlankText(std::string_view text);
// Words separated by runs of blanks.
std::vector<std::string_view> words(std::string_view text);
std::string lowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Text as a message shows it: in single quotes, cut after 60 characters, control characters
// escaped (escapedText), so a corrupt file cannot flood or steer the terminal.
std::string inQuotes(std::string_view text);

// A decimal number: optional sign, digits with an optional fraction after ".", an optional
// exponent; nothing else ("inf", "nan", "0x1p3" and "1,5" are not numbers). A value too small
// for a double is 0 (with its sign); too large a value is refused.
struct Number {
    enum Status { Ok, NotANumber, TooLarge } status = NotANumber;
    double value = 0.0;
};
Number parseNumber(std::string_view text);

// A count or a key part: optional "-", then digits. tooLarge: outside -32768..32767, the 16-bit
// numbers the data library keeps (value is then unspecified).
struct Count {
    bool ok = false;
    bool tooLarge = false;
    long value = 0;
};
Count parseCount(std::string_view text);

// Rows of cells as a message shows a table: each row indented by two spaces, its cells padded to
// their column's width and three spaces more (the last cell as it is), ended by "\n".
std::string alignedRows(const std::vector<std::vector<std::string>>& rows);

// Appends shortestText(x) to out, without a string of its own (files hold millions of numbers).
void appendShortest(std::string& out, double x);

inline constexpr long kMaxCount = 32767;  // specimens, landmarks and group numbers

// The whole input, read once through one stream: a file, a pipe, a FIFO, or standard input for
// "-"; reading stops once more than limit bytes are in (the caller refuses such an input).
// Refused: a folder, a file that cannot be opened or read.
std::string readFile(const std::string& file, std::size_t limit = static_cast<std::size_t>(-1));

}  // namespace kervano::exchange
