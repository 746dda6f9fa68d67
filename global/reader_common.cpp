#include "reader_common.h"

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
            if (++digits > 5) return false;
            value = value * 10 + (line[at] - '0');
        }
        if (digits == 0 || value > kInt16Max) return false;
        parts[part] = static_cast<i16>(value);
    }
    if (at != line.size()) return false;
    numbers = {parts[0], parts[1], parts[2]};
    return true;
}

std::string quotedLine(std::string_view line) {
    if (line.size() <= kMaxQuotedLine) return escapedText(line);
    return escapedText(line.substr(0, kMaxQuotedLine)) + "...";
}

std::string readerErrorText(long long lineNumber, const std::string& strFilename, const std::string& individualLine,
                            const std::string& description) {
    std::string text = "An error has ocurred reading line " + std::to_string(lineNumber) + " of " +
                       escapedText(GetFileName(strFilename)) + ": \n";
    if (!isBlank(individualLine)) text += "  - Individual No. " + quotedLine(individualLine) + "\n";
    text += "  - " + description + "\n";
    return text;
}

void showReaderError(long long lineNumber, const std::string& strFilename, const std::string& individualLine,
                     const std::string& description) {
    ui().messageBox(readerErrorText(lineNumber, strFilename, individualLine, description), style::Information,
                    kDataTitle);
}

}  // namespace kervano
