/*
 * Picks a table's separator and cuts a line into fields in one left-to-right scan, where quoted
 * and bare fields take separate branches that both stop at the separator or the line's end.
 */
#include "table_fields.h"

namespace kervano::exchange {

char separatorOf(std::string_view first) {
    if (first.find('\t') != std::string_view::npos) return '\t';
    if (first.find(';') != std::string_view::npos && first.find(',') == std::string_view::npos) return ';';
    return ',';
}

std::vector<std::string> fieldsOf(const Source& source, const Line& line, char separator) {
    std::vector<std::string> fields;
    const std::string_view text = line.text;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::string field;
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    refuse(source, line.number, "a quoted field is not closed on its line; close the quote (a field "
                                                "may not hold a line end)");
                if (text[i] == '"') {
                    // A doubled quote stands for one and does not close the field: "a""b" gives
                    // a"b.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        break;
                    }
                } else {
                    field += text[i];
                }
            }
            ++i;
            while (i < text.size() && text[i] != separator) {
                if (!isBlankText(text.substr(i, 1)))
                    refuse(source, line.number, "text after a closing quote; put the whole field in quotes");
                ++i;
            }
        } else {
            const std::size_t end = std::min(text.find(separator, i), text.size());
            // Only bare fields are trimmed; blanks inside quotes are kept.
            field = std::string(trim(text.substr(i, end - i)));
            i = end;
        }
        fields.push_back(std::move(field));
        // A separator at the very end does not return here, so the next pass adds an empty field:
        // a,b, gives three fields.
        if (i >= text.size()) return fields;
        ++i;  // the separator
    }
}

}  // namespace kervano::exchange
