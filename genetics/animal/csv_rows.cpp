/*
 * Turns the text of a small comma-separated file into numbered rows and checks them against a
 * header row. csvRows cuts the text into lines and hands those that are not blank to fieldsOf,
 * which splits them into fields. A caller then finds its columns with headerColumns, and passes
 * each row through fieldCount before indexing it with those positions. Failures come back as false
 * with a message in why; those of csvRows give only the line, those of the header and field checks
 * also the file.
 */
#include "csv_rows.h"

#include "platform/platform.h"

namespace kervano::am {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A string of blanks alone gives an empty one: b stops at e, and e cannot pass below b.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The fields of one line; false when a quoted field is not closed on it.
bool fieldsOf(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    // i is where the current field starts, and each pass adds one field. A comma at the end
    // therefore adds an empty field: "a,b," gives three.
    std::size_t i = 0;
    for (;;) {
        std::size_t start = i;
        while (start < line.size() && blank(line[start])) ++start;
        // A quote opens a quoted field only as the first character that is not blank; further in,
        // it is ordinary text.
        if (start < line.size() && line[start] == '"') {
            std::string field;
            std::size_t j = start + 1;
            for (;;) {
                if (j >= line.size()) return false;
                // A doubled quote stands for one and the field goes on; a single one closes it.
                // Commas met before that belong to the field.
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        field += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                field += line[j++];
            }
            // Blanks may follow the closing quote; anything else joins the field as written.
            const std::size_t comma = line.find(',', j);
            const std::string rest = trimmed(line.substr(j, comma == std::string_view::npos ? std::string_view::npos : comma - j));
            fields.push_back(field + rest);
            if (comma == std::string_view::npos) return true;
            i = comma + 1;
        } else {
            const std::size_t comma = line.find(',', i);
            if (comma == std::string_view::npos) {
                fields.push_back(trimmed(line.substr(i)));
                return true;
            }
            fields.push_back(trimmed(line.substr(i, comma - i)));
            i = comma + 1;
        }
    }
}

// Changes only ASCII letters, so the bytes of other UTF-8 characters pass through untouched.
std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return s;
}

std::string at(const std::string& file, long line) { return escapedText(file) + ", line " + decimalText(line) + ": "; }

}  // namespace

bool headerColumns(const CsvRow& header, const std::vector<std::string>& names, std::vector<std::size_t>& where,
                   const std::string& file, std::string& why) {
    where.assign(names.size(), header.fields.size());
    // header.fields.size() marks a name not found yet, so the first of two equal columns wins:
    // "id,sire,ID" puts id at 0.
    for (std::size_t c = 0; c < header.fields.size(); ++c)
        for (std::size_t n = 0; n < names.size(); ++n)
            if (lower(header.fields[c]) == names[n] && where[n] == header.fields.size()) where[n] = c;
    for (std::size_t n = 0; n < names.size(); ++n)
        if (where[n] == header.fields.size()) {
            std::string list;
            for (std::size_t k = 0; k < names.size(); ++k) list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
            why = at(file, header.line) + "the first line must name the columns " + list + " (it has no column " + names[n] + ")";
            return false;
        }
    return true;
}

// Longer rows are refused as well as shorter ones, so every position from headerColumns exists in
// a row that passes.
bool fieldCount(const CsvRow& row, const CsvRow& header, const std::string& file, std::string& why) {
    if (row.fields.size() == header.fields.size()) return true;
    why = at(file, row.line) + "the row has " + decimalText(static_cast<long long>(row.fields.size())) + " fields, the header " +
          decimalText(static_cast<long long>(header.fields.size()));
    return false;
}

bool csvRows(std::string_view text, std::vector<CsvRow>& rows, std::string& why, long maxRows) {
    rows.clear();
    // Left in place, the mark would stick to the first column name, which would then match
    // nothing.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    long number = 0;
    std::size_t pos = 0;
    std::vector<std::string> fields;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line = text.substr(pos, end - pos);
        // Blank lines are counted too, before they are skipped, to keep the numbers those of an
        // editor.
        ++number;
        pos = end;
        // CR LF is stepped over as one line end; taken as two it would add a line to the count.
        if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        if (line.size() > kMostLineBytes) {
            why = "line " + decimalText(number) + ": the line is longer than " +
                  decimalText(static_cast<long long>(kMostLineBytes)) + " characters";
            return false;
        }
        if (trimmed(line).empty()) continue;
        if (!fieldsOf(line, fields)) {
            why = "line " + decimalText(number) + ": a quoted field is not closed";
            return false;
        }
        // The header is a row like the others here, so it counts towards maxRows.
        if (maxRows > 0 && static_cast<long>(rows.size()) == maxRows) {
            why = "line " + decimalText(number) + ": more than " + decimalText(maxRows) + " rows";
            return false;
        }
        rows.push_back({number, fields});
    }
    return true;
}

// The cut comes before escaping, so the escaped result can exceed 60 characters.
std::string shown(std::string_view text) {
    constexpr std::size_t kMost = 60;
    if (text.size() <= kMost) return escapedText(text);
    return escapedText(text.substr(0, kMost)) + "...";
}

}  // namespace kervano::am
