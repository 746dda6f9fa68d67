// The curves table as a whole: its checks, its text, the table of open curves laid after fixed
// landmarks, and the curves its rows chain into.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "semilandmarks.h"
#include "semilandmarks_internal.h"

namespace kervano::semilandmarks {

using detail::at;

namespace detail {

// Checks a table of sliding landmarks, writes it as text, builds one for open curves and links its
// rows into curves. curvesOf does the linking, and slidersOf turns its result into zero-based
// sliders ordered along each curve. checkCurves tests a row's numbers against the data's range,
// then hands the row to checkRow, which compares them with each other and notes the slider's line
// in a map kept for the whole pass. The checks belong before the linking, because curvesOf finds
// rows by slider and counts on one row for each.
void checkRow(const CurvesTable& table, std::size_t row, std::map<int, long>& firstLine) {
    const CurveRow& r = table.rows[row];
    const auto refuse = [&](const std::string& what) { throw SemilandmarkError(at(table.file, r.line) + what); };
    const std::string slider = "landmark " + std::to_string(r.slider);
    if (r.before == r.slider || r.after == r.slider)
        refuse(slider + " is its own neighbour; a slider slides between two other landmarks");
    if (r.before == r.after)
        refuse("both neighbours of " + slider + " are landmark " + std::to_string(r.before) +
               ", which leaves it no direction to slide in; name the landmarks on either side of it");
    // A repeated slider leaves the map as it was, so the message can quote the line of its first
    // row.
    const auto [it, added] = firstLine.emplace(r.slider, r.line);
    if (!added)
        refuse(slider + " slides again (first on line " + std::to_string(it->second) +
               "); name each sliding landmark once");
}

std::vector<Slider> slidersOf(const CurvesTable& table) {
    std::map<int, const CurveRow*> rowOf;
    for (const CurveRow& r : table.rows) rowOf.emplace(r.slider, &r);
    std::vector<Slider> out;
    out.reserve(table.rows.size());
    for (const Curve& c : curvesOf(table)) {
        // The two ends of an open curve are not sliders of it and may have no row, so looking them
        // up could throw. Points 1, 2, 3, 4 give the sliders 2 and 3; a closed curve gives all its
        // points.
        const std::size_t from = c.closed ? 0 : 1, to = c.closed ? c.points.size() : c.points.size() - 1;
        for (std::size_t i = from; i < to; ++i) {
            const CurveRow& r = *rowOf.at(c.points[i]);
            out.push_back({r.slider - 1, r.before - 1, r.after - 1, r.line});
        }
    }
    return out;
}

}  // namespace detail

void checkCurves(const CurvesTable& table, int landmarks) {
    std::map<int, long> firstLine;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const CurveRow& r = table.rows[i];
        for (const int p : {r.before, r.slider, r.after})
            if (p < 1 || p > landmarks)
                throw SemilandmarkError(
                    at(table.file, r.line) + "landmark " + std::to_string(p) +
                    (p < 1 ? " is not a landmark number: they start at 1"
                           : " is beyond the " + std::to_string(landmarks) +
                                 " landmarks of the data; check that the table belongs to these data"));
        detail::checkRow(table, i, firstLine);
    }
}

std::string curvesTableText(const CurvesTable& table) {
    std::string text = "before,slider,after\n";
    for (const CurveRow& r : table.rows)
        text += std::to_string(r.before) + "," + std::to_string(r.slider) + "," + std::to_string(r.after) + "\n";
    return text;
}

CurvesTable tableOfOpenCurves(int fixedLandmarks, const std::vector<int>& pointCounts, const std::string& file) {
    CurvesTable table;
    table.file = file;
    long total = fixedLandmarks;
    for (const int n : pointCounts) total += n;
    // Tested before any row is made, which also keeps the int numbering below in range.
    if (fixedLandmarks < 0 || total > static_cast<long>(kMaxCurvesRows) ||
        std::any_of(pointCounts.begin(), pointCounts.end(), [](int n) { return n < 0; }))
        throw SemilandmarkError(at(file, 0) +
                                "the curves would hold more than 32 767 landmarks, more than a configuration holds");
    int first = fixedLandmarks + 1;  // the curve's first landmark
    for (const int n : pointCounts) {
        for (int p = first + 1; p < first + n - 1; ++p)
            table.rows.push_back({p - 1, p, p + 1, static_cast<long>(table.rows.size()) + 2});
        first += n;
    }
    return table;
}

std::vector<Curve> curvesOf(const CurvesTable& table) {
    const std::size_t n = table.rows.size();
    std::map<int, std::size_t> rowOf;
    for (std::size_t i = 0; i < n; ++i) rowOf.emplace(table.rows[i].slider, i);
    // The row that continues row i along its curve, if any: its slider is i's after and its
    // before is i's slider.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> next(n, kNone);
    std::vector<bool> continued(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = rowOf.find(table.rows[i].after);
        // Both rows must agree: 1,2,3 and 5,3,4 share landmark 3 but stay two curves. As sliders
        // are unique, a row has at most one predecessor, so chains never merge.
        if (it != rowOf.end() && it->second != i && table.rows[it->second].before == table.rows[i].slider) {
            next[i] = it->second;
            continued[it->second] = true;
        }
    }
    std::vector<std::pair<std::size_t, Curve>> found;
    std::vector<bool> visited(n, false);
    const auto walk = [&](std::size_t start, bool closed) {
        Curve c;
        c.closed = closed;
        c.line = table.rows[start].line;
        if (!closed) c.points.push_back(table.rows[start].before);
        std::size_t last = start;
        // An open chain ends at kNone, a closed one on meeting its visited start, which is
        // therefore not repeated in points.
        for (std::size_t i = start; i != kNone && !visited[i]; i = next[i]) {
            visited[i] = true;
            c.points.push_back(table.rows[i].slider);
            last = i;
        }
        if (!closed) c.points.push_back(table.rows[last].after);
        found.emplace_back(start, std::move(c));
    };
    // Open curves start at a row nothing continues; what is left are closed curves.
    for (std::size_t i = 0; i < n; ++i)
        if (!continued[i]) walk(i, false);
    // Every row left has a predecessor, so these rows form loops, each entered at its earliest row
    // in the table.
    for (std::size_t i = 0; i < n; ++i)
        if (!visited[i]) walk(i, true);
    // Open curves were found before closed ones; sorting by starting row restores table order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Curve> curves;
    for (auto& f : found) curves.push_back(std::move(f.second));
    return curves;
}

}  // namespace kervano::semilandmarks
