// What the estimation refuses, with the configuration at fault and its message; and drop, which
// estimates nothing and needs no reference.
#include <gtest/gtest.h>

#include <limits>

#include "tests/missing/missing_test_support.h"

namespace kervano::missing::testing {
namespace {

// Feeds the estimator samples it must refuse and compares the whole message and the index of the
// specimen at fault, which is empty when the sample as a whole lacks references. The refusals
// arrive as exceptions, with no message box. Further tests cover the calls that succeed without
// three complete specimens: drop, which lists the incomplete ones, and samples with nothing
// missing. The last test ties method names to their parser.
TEST(EstimationRefusals, EachWithTheSpecimenAtFault) {
    Fixture f;
    const Points S = baseShape(6);
    const std::vector<Configuration> three = completeOnes({S, similarity(S, 1, 2, 3, 4), similarity(S, -1, 3, 0, 1)});
    // Puts the faulty specimen after the reference ones, so its zero-based index equals the size
    // of base: 3 when base is three.
    const auto with = [&](std::vector<Configuration> more, std::vector<Configuration> base) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    // Only landmarks 1, 2 and 4 (from zero) are moved onto y = 0. The case that uses this shape
    // marks 0, 3 and 5 missing, so exactly those three remain, and the message counts them from
    // one as 2, 3, 5.
    Points flat = S;
    flat[1] = {0.5, 0};
    flat[2] = {1.5, 0};
    flat[4] = {2.5, 0};
    Configuration infinite = configuration("4.4.4", S, {0});
    // Coordinates are stored as x, y pairs, so xy[3] is the y of landmark 1 from zero, which the
    // message calls landmark 2. It is a present landmark; the missing one is landmark 0, whose NaN
    // must not be what triggers the refusal.
    infinite.xy[3] = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<Configuration> configurations;
        Method method;
        std::optional<std::size_t> at;
        std::string message;
    };
    // Missing lists count from zero and messages from one: with six landmarks {0, 1, 2, 3} leaves
    // two present, and {6} is already out of range. The cases with bad lists build the
    // Configuration directly, because configuration() would write its NaN marks at xy[12] and
    // xy[13], past the twelve coordinates.
    const std::vector<Case> cases{
        {"two landmarks present", with({configuration("2.3.4", S, {0, 1, 2, 3})}, three), Method::Tps, 3,
         "specimen 2.3.4 has 2 of its 6 landmarks; the missing ones cannot be estimated from fewer than 3: leave the "
         "specimen out or complete it"},
        {"the same by regression", with({configuration("2.3.4", S, {1, 2, 3, 5})}, three), Method::Regression, 3,
         "specimen 2.3.4 has 2 of its 6 landmarks; the missing ones cannot be estimated from fewer than 3: leave the "
         "specimen out or complete it"},
        {"two complete specimens", with({configuration("9.1.1", S, {2})}, {three[0], three[1]}), Method::Tps, std::nullopt,
         "2 specimens have every landmark; estimating the missing ones needs at least 3 complete specimens as "
         "reference: leave the incomplete specimens out"},
        {"one complete specimen", with({configuration("9.1.1", S, {2})}, {three[0]}), Method::Regression, std::nullopt,
         "1 specimen has every landmark; estimating the missing ones needs at least 3 complete specimens as reference: "
         "leave the incomplete specimens out"},
        {"differing counts", with({configuration("1.2.1", baseShape(5))}, three), Method::Tps, 3,
         "specimen 1.2.1 has 5 landmarks where specimen 1.1.1 has 6; give every specimen the same landmarks"},
        {"a landmark beyond the count", with({Configuration{"1.2.1", three[0].xy, {6}}}, three), Method::Drop, 3,
         "specimen 1.2.1: its missing landmarks are not distinct landmarks 1 to 6 in ascending order"},
        {"a landmark twice", with({Configuration{"1.2.1", three[0].xy, {2, 2}}}, three), Method::Tps, 3,
         "specimen 1.2.1: its missing landmarks are not distinct landmarks 1 to 6 in ascending order"},
        {"a present coordinate not finite", with({infinite}, three), Method::Tps, 3,
         "specimen 4.4.4: landmark 2 is not a finite number; correct it or mark it missing"},
        {"present landmarks on one line", with({configuration("7.7.7", flat, {0, 3, 5})}, three), Method::Regression, 3,
         "specimen 7.7.7: landmarks 2, 3, 5 lie on one line or coincide, which leaves a fit on them undetermined; leave "
         "out the specimens that miss the others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused(c.configurations, c.method, c.at, c.message);
    }
    // A refusal must reach the caller by the exception alone, without a box for the user.
    EXPECT_TRUE(f.ui.boxes.empty());
}

TEST(EstimationRefusals, PresentLandmarksOnALineInTheReferenceLeaveTheSplineUndetermined) {
    Fixture f;
    // Landmarks 1, 2 and 3 of every specimen lie on one line; a specimen that has only those.
    Points S = baseShape(6);
    // These points have slope 0.5 throughout, and similarity images keep them collinear, so the
    // fault lies in the reference specimens.
    S[0] = {0, 0};
    S[1] = {1, 0.5};
    S[2] = {2, 1};
    std::vector<Configuration> c = completeOnes({S, similarity(S, 1, 2, 3, 4), similarity(S, -1, 3, 0, 1)});
    Points other = affine(S, 1, 0.2, 0, 1, 0, 0);
    // Without this the specimen's own present landmarks would be collinear too, since an affine
    // image keeps lines straight, and the test could not tell that fault from one in the
    // consensus.
    other[1] = {5, 5};  // a specimen of its own need not follow the line
    c.push_back(configuration("8.1.2", other, {3, 4, 5}));
    try {
        estimateMissing(c, Method::Tps);
        ADD_FAILURE() << "not refused";
    } catch (const EstimationError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "specimen 8.1.2: its landmarks present lie on one line or coincide in the consensus of the complete "
                  "specimens, which leaves the spline through them undetermined; leave out the specimens that miss "
                  "the others");
        EXPECT_EQ(e.configuration, std::optional<std::size_t>(3));
    }
}

TEST(Drop, ListsTheIncompleteSpecimensAndNeedsNoReference) {
    Fixture f;
    const Points S = baseShape(6);
    // One complete specimen, one with a single landmark left: neither stops drop.
    const std::vector<Configuration> c{configuration("1.1.1", S, {4}), configuration("1.1.2", S),
                                       configuration("1.1.3", S, {0, 1, 2, 3, 4}), configuration("1.2.1", S, {5})};
    const Estimation e = estimateMissing(c, Method::Drop);
    EXPECT_EQ(e.method, Method::Drop);
    EXPECT_TRUE(e.landmarks.empty());
    // Indices into the input, in input order; index 1 is the complete specimen. The specimen at
    // index 2 has one landmark left, too few for an estimate, yet it is listed like the others.
    EXPECT_EQ(e.dropped, (std::vector<std::size_t>{0, 2, 3}));
}

TEST(Estimation, NothingMissingNeedsNoReference) {
    Fixture f;
    const Points S = baseShape(6);
    for (const Method m : {Method::Tps, Method::Regression, Method::Drop}) {
        SCOPED_TRACE(methodName(m));
        const Estimation e = estimateMissing({configuration("1.1.1", S)}, m);
        EXPECT_TRUE(e.landmarks.empty());
        EXPECT_TRUE(e.dropped.empty());
        // An empty sample is accepted by each method too.
        EXPECT_TRUE(estimateMissing({}, m).landmarks.empty());
    }
    EXPECT_EQ(f.ui.progressCalls, 0);
}

TEST(Method, NamesReadBack) {
    for (const Method m : {Method::Tps, Method::Regression, Method::Drop}) EXPECT_EQ(parseMethod(methodName(m)), m);
    // Parsing is exact: another case, a prefix or a trailing space gives no method.
    for (const char* name : {"TPS", "", "regress", "drop "}) EXPECT_EQ(parseMethod(name), std::nullopt) << name;
}

}  // namespace
}  // namespace kervano::missing::testing
