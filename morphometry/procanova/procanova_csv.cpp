// The tidy CSV: one row per line of each table, "." decimals and every digit a double carries.
#include <charconv>
#include <string>

#include "platform/platform.h"
#include "procanova.h"

namespace kervano {
namespace {

// Turns the results into CSV text and writes the report and CSV files. Each number passes through
// exact, which gives NA for a missing value, and rows appends one table at a time, shape before
// centroid size. WriteProcAnovaFiles builds the texts, fills the replacement files and only then
// commits them, turning exceptions into a false return with a message.
std::string exact(const std::optional<double>& x) {
    if (!x) return "NA";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, finite(*x));
    return std::string(buf, r.ptr);
}

void rows(std::string& out, const ProcAnovaTable& t) {
    for (const ProcAnovaLine& line : t.lines) {
        out += std::string(variableName(t.variable)) + "," + termName(line.term) + "," + exact(line.SS) + "," +
               decimalText(line.df) + "," + exact(line.MS) + "," + exact(line.F) + "," + exact(line.pGoodall) + "," +
               exact(line.pPermutation) + "," + exact(line.Z) + "," + exact(line.component) + "," + exact(line.share) +
               "\r\n";
    }
}

}  // namespace

std::string procAnovaCsv(const ProcAnovaResults& r) {
    std::string out = "variable,term,SS,df,MS,F,p_goodall,p_permutation,Z,component,share\r\n";
    rows(out, r.shape);
    rows(out, r.centroidSize);
    return out;
}

bool WriteProcAnovaFiles(const std::string& reportPath, const std::string& csvPath, const ProcAnovaResults& results,
                         std::string* failure) {
    // Follows the path being worked on, so that the handlers below name the right file; it must be
    // updated before each step that changes file.
    std::string at = reportPath;
    try {
        // Both texts are made before a file is opened, so running out of memory here leaves
        // nothing half written.
        const std::string report = procAnovaReport(results);
        const std::string csv = csvPath.empty() ? std::string() : procAnovaCsv(results);
        ReplacementFile reportFile(reportPath);
        reportFile.write(report);
        reportFile.finish();
        if (csvPath.empty()) {
            reportFile.commit();
            return true;
        }
        at = csvPath;
        ReplacementFile csvFile(csvPath);
        csvFile.write(csv);
        csvFile.finish();
        // The report is committed only once the CSV is finished too, so a failure while writing
        // the CSV leaves the old report in place.
        at = reportPath;
        reportFile.commit();
        at = csvPath;
        csvFile.commit();
        return true;
    } catch (const RuntimeError& e) {
        if (failure) *failure = writeFailure(at, e);
    } catch (const std::bad_alloc&) {
        if (failure) *failure = writeFailure(at, RuntimeError(err::OutOfMemory));
    }
    return false;
}

}  // namespace kervano
