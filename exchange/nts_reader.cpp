// NTS: comment lines start with '"'; the header "type rows cols missing [code] [DIM=k]" (an "L"
// after rows or cols: their labels follow, rows first); then the values, free format, one
// specimen a row. Headers other programs write are taken as they come: a missing-data flag with
// a code for data that has none, "Dim=" in any case, a missing flag left out, and a column count
// of landmarks instead of values, when the values say so.
#include <optional>

#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// A word after the header, a view of the source's text. It carries its own line because in free
// format the position of a value says nothing about its line.
struct Word {
    std::string_view text;
    long line = 0;
};

struct Dimension {
    long count = 0;
    bool labelled = false;
};

// What the header line declares. missingCode stays empty when the flag is 0 or left out; dim stays
// 2 when there is no DIM=.
struct Header {
    long line = 0;
    Dimension rows, cols;
    std::optional<double> missingCode;
    long dim = 2;  // DIM=, 2 or 3
};

// Splits a count from its label mark: "10L" gives count 10 with labels, "10" gives count 10
// without. The mark has to come off first, so that declaredCount sees the number alone.
Dimension dimensionOf(const Source& source, long line, std::string_view word, const char* what) {
    Dimension d;
    if (!word.empty() && (word.back() == 'L' || word.back() == 'l')) {
        d.labelled = true;
        word.remove_suffix(1);
    }
    d.count = declaredCount(source, line, word, std::string("the header's ") + what);
    return d;
}

// For headers whose overall shape is wrong. It does not return, so headerOf can index the parts
// after its size check.
[[noreturn]] void badHeader(const Source& source, const Line& line) {
    refuse(source, line.number, "the header " + inQuotes(line.text) +
                                    " is not 'type rows cols missing [code] DIM=2'; correct it");
}

Header headerOf(const Source& source, const Line& line) {
    Header h;
    h.line = line.number;
    // "DIM=2", "Dim = 2": the rest of the line after the counts.
    std::string_view counts = line.text;
    // The position is found in a lower-cased copy but cuts the original line, so lowerAscii must
    // keep the length. "1 10 4 0 Dim = 2" splits into the counts "1 10 4 0 " and the rest "= 2".
    if (const std::size_t dim = lowerAscii(line.text).find("dim"); dim != std::string::npos) {
        counts = line.text.substr(0, dim);
        std::string_view rest = trim(line.text.substr(dim + 3));
        if (rest.empty() || rest.front() != '=') badHeader(source, line);
        h.dim = declaredCount(source, line.number, rest.substr(1), "the header's DIM=");
    }
    const std::vector<std::string_view> parts = words(counts);
    // Three parts are type, rows and cols; the fourth is the missing-data flag and the fifth its
    // code.
    if (parts.size() < 3 || parts.size() > 5) badHeader(source, line);
    if (parts[0] != "1")
        refuse(source, line.number, "matrix type " + inQuotes(parts[0]) +
                                        ": landmark data is a rectangular matrix, type 1; correct the header");
    h.rows = dimensionOf(source, line.number, parts[1], "row count");
    h.cols = dimensionOf(source, line.number, parts[2], "column count");
    if (parts.size() >= 4) {
        if (parts[3] != "0" && parts[3] != "1")
            refuse(source, line.number, "the header's missing-data flag " + inQuotes(parts[3]) + " is not 0 or 1; correct it");
        // Flag 1 needs a numeric code, and flag 0 allows none.
        if (parts[3] == "1") {
            if (parts.size() < 5)
                refuse(source, line.number, "the header declares missing data but gives no missing-value code; add it");
            const Number code = parseNumber(parts[4]);
            if (code.status != Number::Ok)
                refuse(source, line.number, "the header's missing-value code " + inQuotes(parts[4]) + " is not a number; correct it");
            h.missingCode = code.value;
        } else if (parts.size() == 5) {
            refuse(source, line.number, "the header " + inQuotes(line.text) + " has a value after the missing-data flag 0; correct it");
        }
    }
    // Called for its check alone, the result is dropped. readNts later divides by this dimension.
    landmarkDimension(source, line.number, h.dim, "DIM=");
    return h;
}

}  // namespace

// Takes the first line that is neither blank nor a comment as the header and gathers all later
// words into one list: row labels, column labels, then values. The sizes are settled against the
// header before the first specimen is started, so a file with a wrong count adds nothing to out.
void readNts(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    std::optional<Header> header;
    std::vector<Word> all;
    for (const Line& line : source.lines) {
        const std::string_view text = trim(line.text);
        if (text.empty() || text.front() == '"') continue;
        if (!header) {
            header = headerOf(source, line);
            continue;
        }
        for (const std::string_view w : words(text)) all.push_back({w, line.number});
    }
    if (!header) refuse(source, 0, "no NTS header 'type rows cols missing [code] DIM=2'; check that this is an NTS file");

    const Header& h = *header;
    if (h.rows.count == 0 || h.cols.count == 0)
        refuse(source, h.line, "the header announces no rows or no columns; the file holds no landmarks");
    const std::size_t rows = static_cast<std::size_t>(h.rows.count);
    const std::size_t labels = (h.rows.labelled ? rows : 0) + (h.cols.labelled ? static_cast<std::size_t>(h.cols.count) : 0);
    // Without this check the subtraction of labels from all.size() below would wrap round, both
    // being unsigned.
    if (all.size() < labels)
        refuse(source, h.line, "the header announces " + std::to_string(labels) + " labels, but the file holds only " +
                                   std::to_string(all.size()) + " words after it; the file may be cut short");

    // Values per row: the column count, or DIM times it when the header counted landmarks.
    const std::size_t values = all.size() - labels;
    const std::size_t cols = static_cast<std::size_t>(h.cols.count);
    std::size_t perRow = cols;
    // The column count is first taken as values. Only if that does not fit is it tried as
    // landmarks: 10 rows of 4 columns with DIM=2 and 80 values give 8 values per row. With column
    // labels the second reading is not tried, and the mismatch is refused.
    if (values != rows * cols) {
        if (values == rows * cols * static_cast<std::size_t>(h.dim) && !h.cols.labelled) {
            perRow = cols * static_cast<std::size_t>(h.dim);
        } else {
            refuse(source, h.line, "the header announces " + std::to_string(rows) + " rows of " + std::to_string(cols) +
                                       " values (" + std::to_string(rows * cols) + "), but the file holds " +
                                       std::to_string(values) + " after the labels; correct the header or the data");
        }
    }
    const std::size_t d = static_cast<std::size_t>(h.dim);
    // Each row must split into whole landmarks: 5 values per row with DIM=2 would leave one
    // coordinate over.
    if (perRow % d != 0)
        refuse(source, h.line, "rows of " + std::to_string(perRow) + " values are no " +
                                   (d == 3 ? "x y z triples of 3-D" : "x y pairs of 2-D") +
                                   " landmarks; correct the column count");
    for (std::size_t r = 0; r < rows; ++r) {
        // Skips all labels, then r full rows: with 3 labels and 4 values per row, row 1 starts at
        // word 7.
        const Word* row = all.data() + labels + r * perRow;
        Specimen& s = startSpecimen(out, source, row[0].line);
        s.dimension = h.dim;
        // Row labels come first in the list, so the label of row r is word r. Column labels are
        // counted but not used.
        if (h.rows.labelled) s.id = std::string(all[r].text);
        for (std::size_t k = 0; k < perRow; k += d) {
            std::vector<std::string_view> coordinates;
            for (std::size_t c = 0; c < d; ++c) coordinates.push_back(row[k + c].text);
            // The landmark is reported on the line of its first coordinate, since a row may run
            // over several lines. The missing code, if there is one, goes along with each
            // landmark.
            addLandmark(s, source, row[k].line, coordinates, options, h.missingCode);
        }
    }
}

}  // namespace kervano::exchange
