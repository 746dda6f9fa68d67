#pragma once
// What is known of a dataset beyond its records, carried along by every analysis of it: the
// facts its reports state in their headers (that its semilandmarks slid, that landmarks were
// estimated, ...) and the curves through its landmarks, which the pictures draw. A front end
// keeps the notes of its landmark data and of its phenotype data (those of the landmark data
// whose scores they are), and hands them to each command it runs.
#include <cstdint>
#include <string>
#include <vector>

namespace kervano {

// A curve through landmarks of a configuration: their indices from 0 along it; a closed curve
// returns from the last to the first.
struct LandmarkCurve {
    std::vector<int> points;
    bool closed = false;
    bool operator==(const LandmarkCurve&) const = default;
};

struct DataNotes {
    // One line each, written after the title line of every report of the data, in this order.
    std::vector<std::string> reportLines;
    std::vector<LandmarkCurve> curves;
    // The curves' landmarks that slide (indices from 0); every other landmark is fixed.
    std::vector<int> sliders;
    bool operator==(const DataNotes&) const = default;
};

// Writes lines after the title of the report block that starts at byte blockStart of the report
// file path (0: the report that fills the file; the size the file had before a block was
// appended: that block, whose title is the first line after the empty ones before it). The
// file is replaced through a temporary file, so it holds the report with or without its notes,
// never a torn one; CR LF ends each line, as the reports end theirs. Nothing is done for no
// lines. A RuntimeError when the file cannot be read, a FileError when it cannot be replaced,
// "Invalid procedure call or argument" when it holds no such block.
void addReportNotes(const std::string& path, const std::vector<std::string>& lines, std::uintmax_t blockStart = 0);

}  // namespace kervano
