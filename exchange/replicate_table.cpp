// The replicate measurements a groups table gives: which individual each specimen measures, read
// back beside the points file the import wrote with it.
#include <algorithm>
#include <filesystem>
#include <map>

#include "grouping.h"
#include "imported_landmarks.h"
#include "table_fields.h"

namespace kervano::exchange {

// Gives nothing for a table that is blank or has no replicate_of column, as such a table says
// nothing about replicates. Once that column is there, a faulty row is refused rather than
// skipped.
std::optional<ReplicateRecord> replicatesOf(const Input& table) {
    const Source source{table.name, 0, splitLines(table.bytes)};
    auto line = source.lines.begin();
    while (line != source.lines.end() && isBlankText(line->text)) ++line;
    if (line == source.lines.end()) return std::nullopt;
    const std::vector<std::string> header = fieldsOf(source, *line, ',');
    // The index of the column with exactly this name, or header.size() when there is none.
    const auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    // replicate_of is looked at before key: a table with neither column gives nothing, and only
    // one with replicate_of alone is refused.
    const std::size_t keyColumn = column("key"), individualColumn = column("replicate_of");
    if (individualColumn == header.size()) return std::nullopt;
    if (keyColumn == header.size())
        refuse(source, line->number, "a table of replicates needs the column key, the specimen of every row; add it");

    ReplicateRecord record;
    record.source = escapedText(table.name);
    std::map<std::string, long> firstLine;
    // With key in column 0 and replicate_of in column 3, a row needs 4 fields; further ones are
    // not asked for.
    const std::size_t needed = std::max(keyColumn, individualColumn) + 1;
    while (++line != source.lines.end()) {
        if (isBlankText(line->text)) continue;
        const std::vector<std::string> fields = fieldsOf(source, *line, ',');
        if (fields.size() < needed)
            refuse(source, line->number, "the row has " + std::to_string(fields.size()) + " fields; key and replicate_of " +
                                             "need " + std::to_string(needed) + " (the header's columns); complete it");
        const auto key = keyOfId(fields[keyColumn]);
        if (!key)
            refuse(source, line->number, inQuotes(fields[keyColumn]) + " is no key P.F.I; correct the column key");
        // Duplicates are found by the text made from the parsed key, not by the field as written.
        // The record uses the same text as its key.
        const std::string text = keyText(*key);
        if (fields[individualColumn].empty())
            refuse(source, line->number, "specimen " + text + " has an empty replicate_of; give the individual it measures");
        const auto [first, added] = firstLine.emplace(text, line->number);
        if (!added)
            refuse(source, line->number, "specimen " + text + " again (first on line " + std::to_string(first->second) +
                                             "); give each specimen one row");
        record.individualOf.emplace(text, fields[individualColumn]);
    }
    return record;
}

// "-" names no file that a table could lie beside. The error_code form does not throw, so a path
// that cannot be examined counts as having no table; a table that is found but faulty is still
// refused.
std::optional<ReplicateRecord> replicatesBeside(const std::string& pointsFile) {
    if (pointsFile == "-") return std::nullopt;
    const std::string table = groupsPath(pointsFile);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(table, ec)) return std::nullopt;
    return replicatesOf({table, readFile(table)});
}

}  // namespace kervano::exchange
