// libFuzzer target: the curves-table reader. A refusal is a SemilandmarkError and fine; anything
// else escaping is a finding, and so is a table that does not read back from its own text, whose
// curves lose or invent a slider, or whose resampling of a small dataset fails otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morphometry/semilandmarks/semilandmarks.h"

namespace {

using namespace kervano;
using namespace kervano::semilandmarks;

bool sameRows(const CurvesTable& a, const CurvesTable& b) {
    if (a.rows.size() != b.rows.size()) return false;
    for (std::size_t i = 0; i < a.rows.size(); ++i)
        if (a.rows[i].before != b.rows[i].before || a.rows[i].slider != b.rows[i].slider ||
            a.rows[i].after != b.rows[i].after)
            return false;
    return true;
}

// Two specimens of `landmarks` points on a spiral, distinct and never on one line.
T_MetaPopulation spirals(int landmarks) {
    T_MetaPopulation d;
    d.Key = "0";
    d.Population.push_back({"0.1", {{"0.1.1", {}}}});
    for (int j = 1; j <= 2; ++j) {
        T_Individual2 ind{"0.1.1." + std::to_string(j), {}};
        for (int i = 0; i < landmarks; ++i) ind.Points.push_back({(1.0 + i) * (j + 0.1 * i), (1.0 + i) * (i % 3)});
        d.Population[0].Family[0].Individual.push_back(ind);
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CurvesTable table;
    try {
        table = readCurvesTable(text, "fuzz");
    } catch (const SemilandmarkError&) {
        return 0;  // a refusal with its message: what every bad input must get
    }
    // The text written reads back to the same rows, and passes the same checks.
    const CurvesTable again = readCurvesTable(curvesTableText(table), "again");
    if (!sameRows(table, again)) std::abort();
    checkCurves(table, 32767);
    // Every slider stands on exactly one curve.
    std::size_t onCurves = 0;
    for (const Curve& c : curvesOf(table)) onCurves += c.closed ? c.points.size() : c.points.size() - 2;
    if (onCurves != table.rows.size()) std::abort();
    // A small table resamples a small dataset, or says why not.
    int largest = 0;
    for (const CurveRow& r : table.rows) largest = std::max({largest, r.before, r.slider, r.after});
    if (largest > 0 && largest <= 64) {
        try {
            const ResampledCurves r = resampleCurves(spirals(largest), table, 4, "resampled");
            checkCurves(r.curves, static_cast<int>(r.dataset.Population[0].Family[0].Individual[0].Points.size()));
        } catch (const SemilandmarkError&) {
        }
    }
    return 0;
}
