// The wireframe links of a 3-D picture: one pair of landmark numbers a line, "A B" (or "A,B",
// "A;B", "A<TAB>B"), numbered from 1; blank lines and lines starting with "#" are read past. A
// first line naming its columns ("from,to") is a header.
#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// Far more than the links of 32 767 landmarks joined to their neighbours: a larger file is no
// links file.
constexpr std::size_t kMostLinksBytes = 16u << 20;
constexpr std::size_t kMostLinks = 1u << 20;
constexpr std::size_t kMostLineBytes = 256;

// The words of a line, separated by blanks, commas or semicolons.
std::vector<std::string> wordsOf(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced)
        if (c == ',' || c == ';') c = ' ';
    std::vector<std::string> out;
    for (const std::string_view w : words(spaced)) out.emplace_back(w);
    return out;
}

}  // namespace

std::vector<std::pair<int, int>> readLinks(std::string_view text, const std::string& name) {
    const std::string where = escapedText(name);
    if (text.size() > kMostLinksBytes)
        throw ExchangeError(where + ": more than 16 MiB, far more than the links of any configuration; check that "
                                    "this is the links file");
    std::vector<std::pair<int, int>> links;
    bool first = true;
    for (const Line& line : splitLines(text)) {
        const std::string_view t = trim(line.text);
        if (t.empty() || t.front() == '#') continue;
        const std::string at = where + ":" + std::to_string(line.number) + ": ";
        if (line.text.size() > kMostLineBytes)
            throw ExchangeError(at + "a line of more than " + std::to_string(kMostLineBytes) +
                                " characters is no link 'A B'; check that this is the links file");
        const std::vector<std::string> parts = wordsOf(t);
        const bool header = first && parts.size() == 2 && !parseCount(parts[0]).ok && !parseCount(parts[1]).ok;
        first = false;
        if (header) continue;
        if (parts.size() != 2)
            throw ExchangeError(at + inQuotes(t) + " is not a link 'A B' of two landmark numbers; correct it");
        int numbers[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const Count c = parseCount(parts[static_cast<std::size_t>(k)]);
            if (!c.ok || c.tooLarge || c.value < 1)
                throw ExchangeError(at + inQuotes(parts[static_cast<std::size_t>(k)]) +
                                    " is not a landmark number (a whole number from 1 to 32767); correct it");
            numbers[k] = static_cast<int>(c.value);
        }
        if (numbers[0] == numbers[1])
            throw ExchangeError(at + "landmark " + std::to_string(numbers[0]) +
                                " is joined to itself; a link joins two landmarks");
        if (links.size() >= kMostLinks)
            throw ExchangeError(at + "more than " + std::to_string(kMostLinks) + " links; check that this is the links file");
        links.emplace_back(numbers[0], numbers[1]);
    }
    if (links.empty()) throw ExchangeError(where + ": no links; write one pair of landmark numbers 'A B' a line");
    return links;
}

std::vector<std::pair<int, int>> readLinksFile(const std::string& path) {
    try {
        return readLinks(readBoundedInput(path, {kMostLinksBytes, kMostLineBytes}, "--links"), path);
    } catch (const InputRefused& e) {
        throw ExchangeError(e.what());
    }
}

}  // namespace kervano::exchange
