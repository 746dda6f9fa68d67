// The key,id CSV that names the specimens of a pedigree, and specimen keys in their canonical form.
#include <new>
#include <unordered_map>

#include "csv_rows.h"
#include "pedigree.h"
#include "platform/platform.h"

namespace kervano {

using namespace am;

// Reads the parts between dots one by one and writes each back as a plain number, so different
// spellings compare equal: "01.2.-0" becomes "1.2.0".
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
        // Refuses an empty part, as in "1..3" or after a trailing dot, and a lone minus sign. At
        // most five digits remain, leading zeros included, so value stays within 99999 and cannot
        // overflow.
        if (k == part.size() || part.size() - k > 5) return std::nullopt;
        long value = 0;
        for (; k < part.size(); ++k) {
            if (part[k] < '0' || part[k] > '9') return std::nullopt;
            value = value * 10 + (part[k] - '0');
        }
        if (negative) value = -value;
        // Five digits can still exceed 16 bits: 32767 passes, 32768 does not, while -32768 does.
        if (value < -32768 || value > 32767) return std::nullopt;
        if (parts++ > 0) out += '.';
        out += decimalText(value);
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    if (parts != 3 && parts != 4) return std::nullopt;
    return out;
}

// Checks and stores row by row, and the first row at fault ends the reading with its line in why;
// no partial list is returned.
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
        std::vector<std::size_t> col;
        if (!headerColumns(rows[0], {"key", "id"}, col, file, why)) return std::nullopt;
        SpecimenIds ids;
        ids.file = file;
        // Each maps a text already met to the line it was first on. Keys go in by canonical form,
        // so 1.2.3 and 01.2.3 count as the same key.
        std::unordered_map<std::string, long> keys, names;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const CsvRow& row = rows[r];
            if (!fieldCount(row, rows[0], file, why)) return std::nullopt;
            const std::optional<std::string> key = canonicalKey(row.fields[col[0]]);
            if (!key) {
                why = at(row.line) + shown(row.fields[col[0]]) + " is not a specimen key (such as 0.1.2.3, or 1.2.3 without its dataset)";
                return std::nullopt;
            }
            const std::string& id = row.fields[col[1]];
            if (id.empty()) {
                why = at(row.line) + "the row has no id";
                return std::nullopt;
            }
            // A failed emplace keeps the earlier entry, so it->second is the line of the first
            // mention.
            if (const auto [it, added] = keys.emplace(*key, row.line); !added) {
                why = at(row.line) + "the key " + *key + " is listed twice (first on line " + decimalText(it->second) + ")";
                return std::nullopt;
            }
            if (const auto [it, added] = names.emplace(id, row.line); !added) {
                why = at(row.line) + "the id " + shown(id) + " is listed twice (first on line " + decimalText(it->second) + ")";
                return std::nullopt;
            }
            // Reached only when both key and id are new, so entries keep the order of the file and
            // pair keys with ids one to one.
            ids.entries.push_back({*key, id, row.line});
        }
        return ids;
    } catch (const std::bad_alloc&) {
        why = name + ": " + errorDescription(err::OutOfMemory);
    }
    return std::nullopt;
}

std::optional<SpecimenIds> readSpecimenIds(const std::string& path, std::string& why) {
    return parsedFile(path, "the animal model", why, specimenIdsFromText);
}

}  // namespace kervano
