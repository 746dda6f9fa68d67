/*
 * Turns individual lines into keys for the points and phenotypes readers and words the error box
 * that ends a failed read. A line becomes three 16-bit numbers either in one pass through
 * plainIndividualLine or, when that declines, through splitAt and then individualNumbers. Both
 * routes meet in IndividualKeys::check, which remembers the keys of one read and so has to see
 * each individual line once, in file order. Reasons to stop come back as text, while failed
 * conversions are raised and become text in readWithMessage; both end in showReaderError.
 */
#include "reader_common.h"

#include <algorithm>

#include "kervano_data.h"
#include "text_utils.h"
#include "platform/platform.h"

namespace kervano {
namespace {

constexpr std::size_t kMaxQuotedLine = 1024;

}  // namespace

void splitAt(std::string_view text, char sep, std::vector<std::string_view>& parts, std::size_t maxParts) {
    parts.clear();
    std::size_t start = 0;
    for (;;) {
        // Once one slot is left the search stops, so "1.2.3.4.5" with maxParts 4 gives "1", "2",
        // "3" and "4.5".
        const std::size_t at = parts.size() + 1 >= maxParts ? std::string_view::npos : text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

IndividualNumbers individualNumbers(const std::vector<std::string_view>& parts) {
    if (parts.size() < 3) raise(err::Subscript);
    IndividualNumbers n;
    n.p = cint16(trimSpaces(parts[0]));
    n.f = cint16(trimSpaces(parts[1]));
    n.i = cint16(trimSpaces(parts[2]));
    return n;
}

std::optional<std::string> IndividualKeys::check(const IndividualNumbers& numbers,
                                                 const std::vector<std::string_view>& parts, std::string_view line,
                                                 long long lineNumber) {
    // The plain route passes parts empty, having already proved there are exactly three. The count
    // is taken from line because parts stops at four: "1.2.3.4.5" has four parts here but is
    // reported as five.
    if (parts.size() > 3) {
        const std::size_t count = static_cast<std::size_t>(std::count(line.begin(), line.end(), '.')) + 1;
        return "A key has three parts, population.family.individual (such as 1.2.3), and this one has " +
               std::to_string(count) +
               ": number every specimen with three parts, or convert the file with 'kervano import' and rules "
               "(--population, --family, --individual) that read its parts";
    }
    // Going through uint16_t stops a negative number from sign-extending over its neighbours: -1
    // packs as 0xFFFF. Key 1.2.3 packs as 0x100020003.
    const auto packed = [](i16 v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    const std::uint64_t key = packed(numbers.p) << 32 | packed(numbers.f) << 16 | packed(numbers.i);
    // Keys match by number, not spelling, so "01.2.3" repeats "1.2.3". An existing entry keeps its
    // line, which the message then names.
    const auto [first, added] = lines_.try_emplace(key, lineNumber);
    if (added) return std::nullopt;
    return "The key " + std::to_string(numbers.p) + "." + std::to_string(numbers.f) + "." + std::to_string(numbers.i) +
           " was given before, on line " + std::to_string(first->second) +
           ", and would join two specimens into one: give every specimen a key of its own";
}

bool plainIndividualLine(std::string_view line, IndividualNumbers& numbers) {
    i16 parts[3] = {};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at == line.size() || line[at] != '.') return false;
            ++at;
        }
        int value = 0, digits = 0;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
            // Five digits keep value at 99999 or less, so the int cannot overflow before the range
            // test below.
            if (++digits > 5) return false;
            value = value * 10 + (line[at] - '0');
        }
        if (digits == 0 || value > kInt16Max) return false;
        parts[part] = static_cast<i16>(value);
    }
    if (at != line.size()) return false;
    // Written only on success; a refused line leaves the caller's numbers untouched.
    numbers = {parts[0], parts[1], parts[2]};
    return true;
}

std::string quotedLine(std::string_view line) {
    // The limit applies before escaping, so the quoted text can come out longer.
    if (line.size() <= kMaxQuotedLine) return escapedText(line);
    return escapedText(line.substr(0, kMaxQuotedLine)) + "...";
}

std::string readerErrorText(long long lineNumber, const std::string& strFilename, const std::string& individualLine,
                            const std::string& description) {
    std::string text = "An error has ocurred reading line " + std::to_string(lineNumber) + " of " +
                       escapedText(GetFileName(strFilename)) + ": \n";
    // Still empty when reading stops before the first individual line.
    if (!isBlank(individualLine)) text += "  - Individual No. " + quotedLine(individualLine) + "\n";
    text += "  - " + description + "\n";
    return text;
}

void showReaderError(long long lineNumber, const std::string& strFilename, const std::string& individualLine,
                     const std::string& description) {
    ui().messageBox(readerErrorText(lineNumber, strFilename, individualLine, description), style::Critical,
                    kDataTitle);
}

}  // namespace kervano
