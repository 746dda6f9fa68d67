#pragma once
// The rows of the small CSV files the animal model reads (the pedigree, the specimen ids): lines
// ended by LF, CR LF or a lone CR, numbered from 1 as an editor shows them (a UTF-8 byte-order
// mark at the start skipped); fields separated by "," and trimmed of blanks, a field in double
// quotes taken as it stands ("" for a quote inside).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kervano::am {

// The longest line read, and the most bytes a whole file may hold.
inline constexpr std::size_t kMostLineBytes = 4096;
inline constexpr std::size_t kMostFileBytes = std::size_t{256} << 20;

struct CsvRow {
    long line = 0;
    std::vector<std::string> fields;
};

// The rows of text, blank lines left out; false with why ("line 7: ...") on a line longer than
// kMostLineBytes or a quoted field left open. maxRows > 0 stops with why at one row more.
bool csvRows(std::string_view text, std::vector<CsvRow>& rows, std::string& why, long maxRows = 0);

// The positions of the named columns (lower case) in the header row, found without regard to
// case; false with why ("ped.csv, line 1: the first line must name the columns id, sire and dam
// (it has no column dam)") when one is missing.
bool headerColumns(const CsvRow& header, const std::vector<std::string>& names, std::vector<std::size_t>& where,
                   const std::string& file, std::string& why);
// False with why when the row has not as many fields as the header.
bool fieldCount(const CsvRow& row, const CsvRow& header, const std::string& file, std::string& why);

// What parse(text, path, why) makes of the whole of path (a file, a pipe, a FIFO, or standard
// input for "-", read once), read within kMostFileBytes in all and kMostLineBytes a line; nothing,
// with why naming the file (and the line) and what to do, when it cannot be read or passes a bound.
// reader names what reads it in those messages ("the animal model").
template <class Parse>
auto parsedFile(const std::string& path, const std::string& reader, std::string& why, Parse parse)
    -> decltype(parse(std::string_view{}, path, why)) {
    std::string bytes;
    try {
        bytes = readBoundedInput(path, {kMostFileBytes, kMostLineBytes}, reader);
    } catch (const InputRefused& e) {
        why = e.what();
        return std::nullopt;
    }
    return parse(bytes, path, why);
}

// Text from a file as a message quotes it: control characters escaped, cut after 60 characters.
std::string shown(std::string_view text);

}  // namespace kervano::am
