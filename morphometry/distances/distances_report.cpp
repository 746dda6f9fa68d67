#include <new>
#include <string>

#include "distances.h"
#include "platform/platform.h"

namespace kervano {
namespace {

constexpr const char* kReportMarker = "[KERVANO - DISTANCES AND CENTROID SIZE]";
// Width of the label column: "Individual" and its five blanks.
constexpr std::size_t kLabelWidth = 15;

std::string headerLine(int k) {
    std::string line = "Individual     ";
    for (int i = 0; i < k - 1; ++i)
        for (int j = i + 1; j < k; ++j) {
            line += '\t';
            line += decimalText(i);
            line += " vs ";
            line += decimalText(j);
        }
    line += "\tCS\tCentroid";
    return line;
}

// The key without its dataset prefix ("0."), padded to the column when it fits; a longer key is
// written whole rather than stopping the report.
void appendLabel(std::string& line, const std::string& label) {
    if (label.size() < 2) raise(err::InvalidCall);
    line.append(label, 2);
    if (label.size() < kLabelWidth) line.append(kLabelWidth - label.size(), ' ');
}

void recordLine(std::string& line, const T_DistancesAndCentroidSize& record, int k) {
    line.clear();
    appendLabel(line, record.Label);
    // Only the first k landmarks are written; a record with fewer cannot fill the columns.
    if (record.Distances.rows() < k || record.Distances.cols() < k) raise(err::Subscript);
    for (int i = 0; i < k - 1; ++i) {
        const double* row = record.Distances.row(i);
        for (int j = i + 1; j < k; ++j) {
            line += '\t';
            appendNumber(line, row[j], "##0.0000");
        }
    }
    line += '\t';
    appendNumber(line, record.CentroidSize, "##0.0000");
    line += "\t(";
    appendNumber(line, record.Centroid.x, "##0.0000");
    line += ',';
    appendNumber(line, record.Centroid.y, "##0.0000");
    line += ')';
}

}  // namespace

bool WriteDistancesReport(const std::string& FileName, const std::vector<T_DistancesAndCentroidSize>& Results) {
    try {
        TextWriter out(FileName, OpenMode::Output);
        out.writeLine(kReportMarker);
        if (Results.empty()) raise(err::Subscript);
        count16(Results.size());
        const int k = Results.front().Distances.ub1() + 1;
        out.writeLine(headerLine(k));
        std::string line;
        for (const T_DistancesAndCentroidSize& record : Results) {
            recordLine(line, record, k);
            out.writeLine(line);
        }
        out.close();
        return true;
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kervano
