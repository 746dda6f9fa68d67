#pragma once
// What is known of a dataset beyond its records, carried along by every analysis of it: the
// facts its reports state in their headers (that its semilandmarks slid, that landmarks were
// estimated, ...) and the curves through its landmarks, which the pictures draw. A front end
// keeps the notes of its landmark data and of its phenotype data (those of the landmark data
// whose values they are), and hands them to each command it runs, which writes the lines into
// the report its writer has just written: every report writer stays as it is.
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
    // One line each, without a line end, at the head of every report of the data, in this order:
    // the order the facts arose in, so what became of missing landmarks (said when the data are
    // read: missing::noteMissing keeps it first) comes before each slide since.
    std::vector<std::string> reportLines;
    std::vector<LandmarkCurve> curves;
    // The curves' landmarks that slide (indices from 0); every other landmark is fixed.
    std::vector<int> sliders;
    bool operator==(const DataNotes&) const = default;
};

// Puts lines, each with CR LF, at the head of what a command has just written to the report at
// path from byte blockStart on (0 for a report it replaced, the old length for a block it
// appended), after that part's leading empty lines. The report is replaced through a new file,
// never left torn. Nothing is done for no lines, and false returned when path is no regular file
// (a device or a pipe, which is never read back: the file is read only as it stands once opened).
// FileError when it cannot be read or replaced.
bool addReportNotes(const std::string& path, const std::vector<std::string>& lines, std::uintmax_t blockStart = 0);

}  // namespace kervano
