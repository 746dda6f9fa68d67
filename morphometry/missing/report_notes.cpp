// The line a dataset with missing landmarks gives its reports, kept among the notes of the data
// that the commands write into every report.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "missing.h"

namespace kervano::missing {
namespace {

// headerLine's lines, and none other, start so.
constexpr std::string_view kLineStart = "Missing landmarks: ";

bool saysMissing(const std::string& line) { return line.compare(0, kLineStart.size(), kLineStart) == 0; }

}  // namespace

void noteMissing(DataNotes& notes, const Summary& summary) {
    std::vector<std::string>& lines = notes.reportLines;
    lines.erase(std::remove_if(lines.begin(), lines.end(), saysMissing), lines.end());
    if (!summary.empty()) lines.insert(lines.begin(), headerLine(summary));
}

DataNotes notesKeptOnMerge(const DataNotes& notes) {
    DataNotes kept;
    std::copy_if(notes.reportLines.begin(), notes.reportLines.end(), std::back_inserter(kept.reportLines), saysMissing);
    return kept;
}

}  // namespace kervano::missing
