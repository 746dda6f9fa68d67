// Reading a curves table: the header, then one row of three landmark numbers per slider, each
// refusal naming the line it found at fault.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "semilandmarks.h"
#include "semilandmarks_internal.h"

namespace kervano::semilandmarks {
namespace {

using detail::at;

// Line ends are left out, since lines are split at them before this is asked.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The result is a view into the same characters, empty when all of them are blank.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Text as a message quotes it: cut after 60 characters, nothing in it able to steer a terminal.
std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 60;
    // The cut comes before the escaping, so the 60 counts characters of the file and no escape is
    // split in two.
    std::string out = "'" + escapedText(text.substr(0, kShown));
    if (text.size() > kShown) out += "...";
    return out + "'";
}

// The fields of a line between commas, trimmed; a field in double quotes loses them.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    // There is at least one field, even for an empty line, and a trailing comma adds an empty one:
    // "1,2," has three. Quotes come off after the split, so they do not protect a comma inside
    // them.
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        std::string_view field = trim(line.substr(0, comma));
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = trim(field.substr(1, field.size() - 2));
        fields.push_back(field);
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

// Only a is lowered, so b must be given in lower case. Letters beyond A to Z have to match
// exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

bool isHeader(std::string_view line) {
    const std::vector<std::string_view> f = fieldsOf(line);
    return f.size() == 3 && sameIgnoringCase(f[0], "before") && sameIgnoringCase(f[1], "slider") &&
           sameIgnoringCase(f[2], "after");
}

// Good for one read: read() trims text_ and moves the table out. The text is viewed, not copied,
// so it must outlive the reader.
class Reader {
public:
    Reader(std::string_view text, const std::string& name) : text_(text) { table_.file = name; }

    CurvesTable read() {
        if (text_.size() > kMaxCurvesFileBytes) tooLarge();
        // A UTF-8 byte order mark would otherwise stick to the first field and make a good header
        // fail.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
        bool header = false;
        // Counts lines from 1, blank ones included, so that a refusal names the line an editor
        // shows.
        long number = 0;
        std::size_t start = 0;
        while (start < text_.size()) {
            std::size_t end = start;
            while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
            const std::string_view line = text_.substr(start, end - start);
            ++number;
            // The untrimmed length is tested, so an overlong line of blanks is refused too.
            if (line.size() > kMaxCurvesLineLength)
                refuse(number,
                       "a line of more than " + std::to_string(kMaxCurvesLineLength) +
                           " characters, where a row is three landmark numbers; check that this is a curves table");
            if (!trim(line).empty()) {
                if (!header) {
                    checkHeader(number, line);
                    header = true;
                } else {
                    row(number, line);
                }
            }
            // The last line may lack a line end; stopping here keeps text_[end] below from reading
            // past the text.
            if (end == text_.size()) break;
            start = end + 1;
            // CR LF is one line end, not two: in "a\r\nb" end is 1, start becomes 2, then 3. A
            // lone CR or LF also ends a line.
            if (text_[end] == '\r' && start < text_.size() && text_[start] == '\n') ++start;
        }
        // Blank lines alone count as empty. A header without rows is accepted and gives a table
        // with no rows.
        if (!header)
            throw SemilandmarkError(at(table_.file, 0) +
                                    "the file is empty; a curves table starts with the line before,slider,after");
        return std::move(table_);
    }

private:
    [[noreturn]] void refuse(long line, const std::string& what) const {
        throw SemilandmarkError(at(table_.file, line) + what);
    }

    [[noreturn]] void tooLarge() const {
        throw SemilandmarkError(
            at(table_.file, 0) + "more than " + std::to_string(kMaxCurvesFileBytes >> 20) +
            " MiB, far more than a curves table of 32 767 rows; check that this is the curves table");
    }

    void checkHeader(long line, std::string_view text) const {
        if (isHeader(text)) return;
        // A header split by semicolons or tabs comes out as one field, which is how the wrong
        // separator is told from a wrong header.
        const bool otherSeparator = fieldsOf(text).size() == 1 && (text.find(';') != std::string_view::npos ||
                                                                   text.find('\t') != std::string_view::npos);
        refuse(line,
               "the header is " + quoted(trim(text)) + ", not before,slider,after" +
                   (otherSeparator ? "; separate the columns with commas"
                                   : "; a curves table starts with that line, then one row per sliding landmark"));
    }

    int landmark(long line, std::string_view text, const char* column) const {
        const auto bad = [&](const std::string& why) {
            refuse(line, std::string("the ") + column + " " + quoted(text) + " " + why);
        };
        if (text.empty()) bad("is empty; give a landmark number (from 1)");
        long value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') bad("is not a landmark number (a whole number from 1)");
            // Growth stops once the value is past the limit, so a long run of digits cannot
            // overflow: 32767 can still become 327679, then nothing is added. The loop goes on, to
            // find characters that are not digits.
            if (value <= static_cast<long>(kMaxCurvesRows)) value = value * 10 + (c - '0');
        }
        // Reached by "0" and "000" alike; leading zeros are otherwise accepted, so "007" is 7.
        if (value == 0) bad("is not a landmark number: they start at 1");
        if (value > static_cast<long>(kMaxCurvesRows))
            bad("is beyond 32 767, the most landmarks a configuration holds");
        return static_cast<int>(value);
    }

    void row(long line, std::string_view text) {
        const std::vector<std::string_view> f = fieldsOf(text);
        if (f.size() != 3)
            refuse(line, quoted(trim(text)) + " is not a row before,slider,after of three landmark numbers");
        if (table_.rows.size() == kMaxCurvesRows)
            refuse(line, "more than 32 767 rows, more sliders than a configuration holds landmarks");
        // Braced initialisers are evaluated left to right, so the leftmost bad column is the one
        // reported.
        CurveRow r{landmark(line, f[0], "before"), landmark(line, f[1], "slider"), landmark(line, f[2], "after"), line};
        table_.rows.push_back(r);
        // The row is added first because the check takes its index in the table; firstLine_ is
        // carried from row to row.
        detail::checkRow(table_, table_.rows.size() - 1, firstLine_);
    }

    std::string_view text_;
    CurvesTable table_;
    std::map<int, long> firstLine_;  // the line where each slider was named
};

}  // namespace

namespace detail {

std::string at(const std::string& file, long line) {
    const std::string name = escapedText(file);
    return line > 0 ? name + ":" + std::to_string(line) + ": " : name + ": ";
}

}  // namespace detail

CurvesTable readCurvesTable(std::string_view text, const std::string& name) { return Reader(text, name).read(); }

// Decides by the first line that is not blank, and answers false instead of throwing. A head cut
// off within the header gives false.
bool isCurvesTable(std::string_view head) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    for (;;) {
        const std::size_t end = head.find_first_of("\r\n");
        const std::string_view line = head.substr(0, end);
        if (!trim(line).empty()) return line.size() <= kMaxCurvesLineLength && isHeader(line);
        if (end == std::string_view::npos) return false;
        // Steps over one character, so CR LF leaves an empty line between, which is skipped as
        // blank.
        head.remove_prefix(end + 1);
    }
}

CurvesTable readCurvesFile(const std::string& path) {
    // The optional lets opening have its own message while the source lives on for the reading
    // below.
    std::optional<ByteSource> in;
    try {
        in.emplace(ByteSource::open(path));
    } catch (const RuntimeError&) {
        throw SemilandmarkError(detail::at(path, 0) + "cannot be opened; check the name and that you may read it");
    }
    std::string bytes;
    try {
        constexpr std::size_t kChunk = 1 << 16;
        // Reading stops once the limit is passed, at most a chunk beyond it, so a huge file is
        // never loaded whole; readCurvesTable then refuses it by its size.
        for (std::size_t got = kChunk; got > 0 && bytes.size() <= kMaxCurvesFileBytes;) {
            const std::size_t had = bytes.size();
            bytes.resize(had + kChunk);
            got = in->read(bytes.data() + had, kChunk);
            // Cuts the buffer back to what was read, so a short read leaves no zero bytes in the
            // text.
            bytes.resize(had + got);
        }
    } catch (const RuntimeError&) {
        throw SemilandmarkError(detail::at(path, 0) + "cannot be read; check the file");
    }
    return readCurvesTable(bytes, path);
}

}  // namespace kervano::semilandmarks
