// The line a report's header gives a dataset with missing landmarks.
#include <gtest/gtest.h>

#include "morphometry/missing/missing.h"

namespace kervano::missing {
namespace {

// Feeds lists of tallies into a summary and compares the header line built from it with the full
// expected text, so a change of wording fails here.
TEST(HeaderLine, SaysHowManyByWhichMethod) {
    struct Case {
        std::vector<Tally> add;
        std::string line;
    };
    // The last case adds Tps twice, 4 landmarks in 3 specimens and 2 in 1, and expects 6 in 4. The
    // estimated part comes before the part left out, though Drop was added first.
    const std::vector<Case> cases{
        {{}, ""},
        {{{Method::Tps, 0, 0}}, ""},
        {{{Method::Tps, 1, 1}}, "Missing landmarks: 1 landmark in 1 specimen estimated by thin-plate spline (tps)"},
        {{{Method::Regression, 12, 9}},
         "Missing landmarks: 12 landmarks in 9 specimens estimated by regression on the complete specimens (regression)"},
        {{{Method::Drop, 3, 2}}, "Missing landmarks: 2 specimens with 3 landmarks missing left out (drop)"},
        {{{Method::Drop, 1, 1}, {Method::Tps, 4, 3}, {Method::Tps, 2, 1}},
         "Missing landmarks: 6 landmarks in 4 specimens estimated by thin-plate spline (tps); 1 specimen with 1 "
         "landmark missing left out (drop)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Summary s;
        for (const Tally& t : c.add) s.add(t.method, t.landmarks, t.specimens);
        EXPECT_EQ(headerLine(s), c.line);
        EXPECT_EQ(s.empty(), c.line.empty());
    }
}

}  // namespace
}  // namespace kervano::missing
