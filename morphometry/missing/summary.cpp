/*
 * Adds up how many landmarks and specimens each method dealt with and words the totals as one line
 * of text. The tallies stay sorted by the value of Method, so the wording does not depend on the
 * order in which the methods were added.
 */
#include <algorithm>

#include "missing.h"

namespace kervano::missing {
namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* howEstimated(Method method) {
    return method == Method::Tps ? "estimated by thin-plate spline" : "estimated by regression on the complete specimens";
}

}  // namespace

void Summary::add(Method method, std::size_t landmarks, std::size_t specimens) {
    // A call that counts nothing must leave no tally, or the line would gain a clause about 0
    // landmarks.
    if (landmarks == 0 && specimens == 0) return;
    auto it = std::find_if(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.method == method; });
    if (it == tallies.end()) {
        it = std::find_if(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.method > method; });
        it = tallies.insert(it, Tally{method, 0, 0});
    }
    it->landmarks += landmarks;
    it->specimens += specimens;
}

std::string headerLine(const Summary& summary) {
    std::string line;
    for (const Tally& t : summary.tallies) {
        line += line.empty() ? "Missing landmarks: " : "; ";
        const std::string landmarks = counted(t.landmarks, "landmark", "landmarks");
        const std::string specimens = counted(t.specimens, "specimen", "specimens");
        if (t.method == Method::Drop)
            line += specimens + " with " + landmarks + " missing left out";
        else
            line += landmarks + " in " + specimens + " " + howEstimated(t.method);
        line += std::string(" (") + methodName(t.method) + ")";
    }
    // Empty without tallies; the line ending is left to the caller.
    return line;
}

}  // namespace kervano::missing
