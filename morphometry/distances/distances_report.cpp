#include <new>
#include <string>

#include "distances.h"
#include "distances_internal.h"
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

// Writes the record's line, a row of the distance matrix at a time: a line of a large
// configuration is never held whole. The centroid has d coordinates, "(x,y)" or "(x,y,z)".
void writeRecord(ReplacementFile& file, std::string& piece, const std::string& label, const Matrix& distances,
                 double centroidSize, const double* centroid, int d, int k) {
    piece.clear();
    appendLabel(piece, label);
    // Only the first k landmarks are written; a record with fewer cannot fill the columns.
    if (distances.rows() < k || distances.cols() < k) raise(err::Subscript);
    for (int i = 0; i < k - 1; ++i) {
        const double* row = distances.row(i);
        for (int j = i + 1; j < k; ++j) {
            piece += '\t';
            appendNumber(piece, row[j], "##0.0000");
        }
        file.write(piece);
        piece.clear();
    }
    piece += '\t';
    appendNumber(piece, centroidSize, "##0.0000");
    piece += "\t(";
    for (int a = 0; a < d; ++a) {
        if (a > 0) piece += ',';
        appendNumber(piece, centroid[a], "##0.0000");
    }
    piece += ')';
    file.writeLine(piece);
}

void keepFailure(std::string* failure, const std::string& path, const RuntimeError& e) {
    if (failure) *failure = writeFailure(path, e);
}

}  // namespace

namespace distances_detail {

DistancesReport::DistancesReport(const std::string& FileName) : file_(FileName) { file_.writeLine(kReportMarker); }

void DistancesReport::add(const T_DistancesAndCentroidSize& record) {
    const double centroid[2] = {record.Centroid.x, record.Centroid.y};
    add(record.Label, record.Distances, record.CentroidSize, centroid, 2);
}

void DistancesReport::add(const std::string& label, const Matrix& distances, double centroidSize,
                          const double* centroid, int d) {
    if (k_ < 0) {
        k_ = distances.ub1() + 1;
        file_.writeLine(headerLine(k_));
    }
    count16(++count_);
    writeRecord(file_, piece_, label, distances, centroidSize, centroid, d, k_);
}

void DistancesReport::finish() {
    if (count_ == 0) raise(err::Subscript);
    file_.commit();
}

}  // namespace distances_detail

namespace {

// The whole report of the records, add(report, record) writing each: false, failure told why,
// when it cannot be written.
template <class Record, class Add>
bool writeReport(const std::string& FileName, const std::vector<Record>& Results, std::string* failure, Add add) {
    try {
        distances_detail::DistancesReport report(FileName);
        for (const Record& record : Results) add(report, record);
        report.finish();
        return true;
    } catch (const RuntimeError& e) {
        keepFailure(failure, FileName, e);
        return false;
    } catch (const std::bad_alloc&) {
        keepFailure(failure, FileName, RuntimeError(err::OutOfMemory));
        return false;
    }
}

}  // namespace

bool WriteDistancesReport(const std::string& FileName, const std::vector<T_DistancesAndCentroidSize>& Results,
                          std::string* failure) {
    return writeReport(FileName, Results, failure,
                       [](distances_detail::DistancesReport& report, const auto& record) { report.add(record); });
}

bool WriteDistancesReport(const std::string& FileName, const std::vector<T_SpaceDistancesAndCentroidSize>& Results,
                          std::string* failure) {
    return writeReport(FileName, Results, failure, [](distances_detail::DistancesReport& report, const auto& r) {
        report.add(r.Label, r.Distances, r.CentroidSize, r.Centroid.data(), 3);
    });
}

StreamedDistances CalculateAndWriteDistances(const std::string& FileName, const T_MetaPopulation& selection) {
    StreamedDistances run;
    std::optional<distances_detail::DistancesReport> report;
    // A report that fails stops being written; the calculation goes on, so its own failures
    // still reach the caller as CalculateDistancesAndCentroidSize's would.
    auto reportFailed = [&](const RuntimeError& e) {
        keepFailure(&run.failure, FileName, e);
        report.reset();
    };
    try {
        report.emplace(FileName);
    } catch (const RuntimeError& e) {
        reportFailed(e);
    }
    distances_detail::forEachIndividual(selection, [&](T_DistancesAndCentroidSize&& record) {
        if (report) {
            try {
                guardMemory([&] { report->add(record); });
            } catch (const RuntimeError& e) {
                reportFailed(e);
            }
        }
        record.Distances = Matrix();  // one matrix held at a time
        guardMemory([&] { run.sizes.push_back(std::move(record)); });
    });
    if (report) {
        try {
            report->finish();
            run.reportWritten = true;
        } catch (const RuntimeError& e) {
            reportFailed(e);
        }
    }
    return run;
}

}  // namespace kervano
