// The tidy CSV (trait,term,value,se) and the two files written together.
#include <charconv>

#include "animal.h"
#include "platform/platform.h"

namespace kervano {

namespace {

// to_chars without a precision writes the shortest text that reads back as the same double, with
// "." whatever the locale; 32 characters are enough for any double.
std::string exact(double x) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, finite(x));
    return std::string(buf, r.ptr);
}

void row(std::vector<std::string>& lines, const std::string& trait, const std::string& term, double value, bool withSe = false,
         double se = 0.0) {
    // Without a standard error the last field is empty but its comma stays, so every row has four
    // fields.
    lines.push_back(trait + "," + term + "," + exact(value) + "," + (withSe ? exact(se) : std::string()));
}

}  // namespace

std::vector<std::string> animalModelCsv(const AnimalResults& r) {
    std::vector<std::string> lines{"trait,term,value,se"};
    for (const AnimalScoreFit& s : r.alone) {
        if (!s.converged) continue;
        const std::string t = animalValueLabel(r, s.column);
        // At the bound V_A and h2 are fixed at 0 and have no standard error, while V_E keeps its
        // own.
        const bool seA = s.seDefined && !s.atBound;
        row(lines, t, "V_A", s.va, seA, s.seVa);
        row(lines, t, "V_E", s.ve, s.seDefined, s.seVe);
        row(lines, t, "h2", s.h2, seA, s.seH2);
        row(lines, t, "logLik", s.logLik);
    }
    const AnimalJointFit& j = r.joint;
    if (j.scores >= 2 && j.converged) {
        // Positions count from 1 within the joint fit, not by dataset column: two scores give
        // G_1_1, G_1_2 and G_2_2.
        const auto index = [](int i, int k) { return decimalText(i + 1) + "_" + decimalText(k + 1); };
        for (int i = 0; i < j.scores; ++i)
            for (int k = i; k < j.scores; ++k) row(lines, "all", "G_" + index(i, k), j.G(i, k), j.seDefined, j.seDefined ? j.seG(i, k) : 0.0);
        for (int i = 0; i < j.scores; ++i)
            for (int k = i; k < j.scores; ++k) row(lines, "all", "R_" + index(i, k), j.R(i, k), j.seDefined, j.seDefined ? j.seR(i, k) : 0.0);
        for (int i = 0; i < j.scores; ++i)
            row(lines, "all", "h2_" + decimalText(i + 1), j.h2[static_cast<std::size_t>(i)], j.seDefined, j.seH2[static_cast<std::size_t>(i)]);
        row(lines, "all", "logLik", j.logLik);
    }
    return lines;
}

void writeAnimalModelFiles(const std::string& reportPath, const std::string& csvPath, const AnimalResults& r) {
    // Both texts are composed before either file is opened; both are finished before either is
    // renamed into place.
    const std::vector<std::string> report = animalModelReport(r);
    const std::vector<std::string> csv = csvPath.empty() ? std::vector<std::string>{} : animalModelCsv(r);
    ReplacementFile reportFile(reportPath);
    for (const std::string& line : report) reportFile.writeLine(line);
    if (csvPath.empty()) {
        reportFile.commit();
        return;
    }
    ReplacementFile csvFile(csvPath);
    for (const std::string& line : csv) csvFile.writeLine(line);
    // Finishing both before the first commit means that an error while completing either file
    // comes when neither target has been replaced. Moving a commit up would allow a new report
    // beside an old CSV.
    reportFile.finish();
    csvFile.finish();
    reportFile.commit();
    csvFile.commit();
}

}  // namespace kervano
