// The key,id CSV that names the specimens of a pedigree, and specimen keys in their canonical form.
#include <new>
#include <unordered_map>

#include "csv_rows.h"
#include "pedigree.h"
#include "platform/platform.h"

namespace kervano {

using namespace am;

std::optional<std::string> canonicalKey(std::string_view text) {
    std::string out;
    int parts = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t dot = text.find('.', pos);
        const std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        std::size_t k = 0;
        const bool negative = !part.empty() && part[0] == '-';
        k += negative;
        if (k == part.size() || part.size() - k > 5) return std::nullopt;
        long value = 0;
        for (; k < part.size(); ++k) {
            if (part[k] < '0' || part[k] > '9') return std::nullopt;
            value = value * 10 + (part[k] - '0');
        }
        if (negative) value = -value;
        if (value < -32768 || value > 32767) return std::nullopt;
        if (parts++ > 0) out += '.';
        out += decimalText(value);
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    if (parts != 3 && parts != 4) return std::nullopt;
    return out;
}

std::optional<SpecimenIds> specimenIdsFromText(std::string_view text, const std::string& file, std::string& why) {
    const std::string name = escapedText(file);
    const auto at = [&](long line) { return name + ", line " + decimalText(line) + ": "; };
    try {
        std::vector<CsvRow> rows;
        if (!csvRows(text, rows, why, kMostPedigreeAnimals + 1)) {
            why = name + ", " + why;
            return std::nullopt;
        }
        if (rows.empty()) {
            why = name + " is empty: its first line must name the columns key and id";
            return std::nullopt;
        }
        std::size_t keyColumn = rows[0].fields.size(), idColumn = keyColumn;
        for (std::size_t c = 0; c < rows[0].fields.size(); ++c) {
            std::string f = rows[0].fields[c];
            for (char& ch : f) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            if (f == "key" && keyColumn == rows[0].fields.size()) keyColumn = c;
            if (f == "id" && idColumn == rows[0].fields.size()) idColumn = c;
        }
        if (keyColumn == rows[0].fields.size() || idColumn == rows[0].fields.size()) {
            why = at(rows[0].line) + "the first line must name the columns key and id";
            return std::nullopt;
        }
        SpecimenIds ids;
        ids.file = file;
        std::unordered_map<std::string, long> keys, names;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const CsvRow& row = rows[r];
            if (row.fields.size() != rows[0].fields.size()) {
                why = at(row.line) + "the row has " + decimalText(static_cast<long long>(row.fields.size())) +
                      " fields, the header " + decimalText(static_cast<long long>(rows[0].fields.size()));
                return std::nullopt;
            }
            const std::optional<std::string> key = canonicalKey(row.fields[keyColumn]);
            if (!key) {
                why = at(row.line) + shown(row.fields[keyColumn]) + " is not a specimen key (such as 0.1.2.3, or 1.2.3 without its dataset)";
                return std::nullopt;
            }
            const std::string& id = row.fields[idColumn];
            if (id.empty()) {
                why = at(row.line) + "the row has no id";
                return std::nullopt;
            }
            if (const auto [it, added] = keys.emplace(*key, row.line); !added) {
                why = at(row.line) + "the key " + *key + " is listed twice (first on line " + decimalText(it->second) + ")";
                return std::nullopt;
            }
            if (const auto [it, added] = names.emplace(id, row.line); !added) {
                why = at(row.line) + "the id " + shown(id) + " is listed twice (first on line " + decimalText(it->second) + ")";
                return std::nullopt;
            }
            ids.entries.push_back({*key, id, row.line});
        }
        return ids;
    } catch (const std::bad_alloc&) {
        why = name + ": " + errorDescription(err::OutOfMemory);
    }
    return std::nullopt;
}

std::optional<SpecimenIds> readSpecimenIds(const std::string& path, std::string& why) {
    std::string bytes;
    if (!readWholeFile(path, bytes, why)) {
        why = escapedText(path) + ": " + why;
        return std::nullopt;
    }
    return specimenIdsFromText(bytes, path, why);
}

}  // namespace kervano
