/*
 * Builds CSV rows from text fields, quoting where needed; numbers are turned into text by
 * csvNumber before they join a row.
 */
#include "csv_text.h"

#include "exchange.h"

namespace kervano::exchange {

std::string csvField(std::string_view text) {
    // The empty test must come first, since front and back are undefined on empty text; an empty
    // field stays unquoted.
    const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) line += ',';
        line += csvField(fields[k]);
    }
    return line + "\n";
}

std::string csvNumber(std::optional<double> x) { return x ? shortestText(*x) : "NA"; }

}  // namespace kervano::exchange
