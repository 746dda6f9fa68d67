// The line a dataset with missing landmarks gives its reports, among the notes of the data: first,
// one at a time, and the one line kept when a file is merged into the data.
#include <gtest/gtest.h>

#include "morphometry/missing/missing.h"

namespace kervano::missing {
namespace {

Summary summaryOf(Method method, std::size_t landmarks, std::size_t specimens) {
    Summary s;
    s.add(method, landmarks, specimens);
    return s;
}

const std::string kSlid = "Semilandmarks: 23 of 30 landmarks slid by bending energy in 3 iterations";

TEST(NoteMissing, PutsTheLineFirstInPlaceOfAnEarlierOne) {
    const Summary tps = summaryOf(Method::Tps, 3, 2);
    Summary more = tps;
    more.add(Method::Drop, 1, 1);
    const std::string tpsLine = "Missing landmarks: 3 landmarks in 2 specimens estimated by thin-plate spline (tps)";
    struct Case {
        const char* what;
        std::vector<std::string> before;
        Summary summary;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{
        {"no notes yet", {}, tps, {tpsLine}},
        {"before what slid", {kSlid}, tps, {tpsLine, kSlid}},
        {"the same summary again", {tpsLine, kSlid}, tps, {tpsLine, kSlid}},
        {"a summary that grew", {tpsLine, kSlid}, more, {headerLine(more), kSlid}},
        {"an empty summary leaves none", {tpsLine, kSlid}, Summary{}, {kSlid}},
        {"nothing to say", {kSlid}, Summary{}, {kSlid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataNotes notes{c.before, {{{0, 1, 2}, false}}, {1}};
        noteMissing(notes, c.summary);
        EXPECT_EQ(notes.reportLines, c.after);
        EXPECT_EQ(notes.curves, (std::vector<LandmarkCurve>{{{0, 1, 2}, false}})) << "the curves stay";
        EXPECT_EQ(notes.sliders, std::vector<int>{1});
    }
}

TEST(NotesKeptOnMerge, OnlyWhatBecameOfTheMissingLandmarks) {
    const std::string line = headerLine(summaryOf(Method::Regression, 1, 1));
    EXPECT_EQ(notesKeptOnMerge(DataNotes{{line, kSlid}, {{{0, 1, 2}, true}}, {0, 1, 2}}), (DataNotes{{line}, {}, {}}));
    EXPECT_EQ(notesKeptOnMerge(DataNotes{{kSlid}, {{{0, 1, 2}, true}}, {1}}), DataNotes{});
    // A line that only mentions missing landmarks further on is not the one.
    EXPECT_EQ(notesKeptOnMerge(DataNotes{{"Note: Missing landmarks: none"}, {}, {}}), DataNotes{});
}

}  // namespace
}  // namespace kervano::missing
