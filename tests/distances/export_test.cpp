/*
 * Follows the export of calculated values through its temporary file: the bytes written, the name
 * and permissions of the file, and its removal afterwards. A RecordingData takes the place of the
 * data object and keeps the content at the moment of loading, since the file is gone once
 * LoadCalculatedPhenotypes returns. The fixture fixes the clock and the temporary folder, so names
 * can be predicted except for their random part. Further tests call the name search and the folder
 * lookup directly.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>

#include "morphometry/distances/distances.h"
#include "morphometry/distances/temp_file.h"
#include "platform/number_text.h"
#include "platform/recording_ui.h"
#include "tests/distances/landmarks.h"
#include "tests/distances/recording_data.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::dataset;
using test_support::individual;
using test_support::readBytes;
using test_support::RecordingData;
using test_support::ScratchDir;
using test_support::triangle;

// "kervano" + the fixed clock's hhmmss + 8 hex characters + ".tmp".
bool isTempName(const std::string& name) {
    const std::string prefix = "kervano143205", suffix = ".tmp";
    // The length is checked first, 13 + 8 + 4 = 25 characters, so the comparisons and the loop
    // below stay inside the string.
    if (name.size() != prefix.size() + 8 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // The random part must be lower-case hex. The casts are needed because the character functions
    // are undefined for negative char values.
    for (std::size_t i = prefix.size(); i < prefix.size() + 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Member order matters: system takes its folder from temp, and guard points to ui and system, so
// they are built before it and destroyed after it. The clock {14, 32, 5} gives the 143205 in the
// file names, with the seconds padded to two digits.
class Export : public ::testing::Test {
protected:
    ScratchDir temp;
    RecordingUi ui;
    FixedSystem system{temp.folder(), "/nowhere", {14, 32, 5}};
    ScopedServices guard{&ui, &system};
    RecordingData data;

    std::vector<T_DistancesAndCentroidSize> results =
        CalculateDistancesAndCentroidSize(dataset({triangle("0.1.2.3"), individual("0.1.2.40", {{0, 0}, {0, 2}})}));
};

TEST_F(Export, CentroidSizesThroughAPrivateTemporaryFile) {
    for (const char* kind : {kKindDistancesCentroidSize, kKindCentroidSize}) {
        SCOPED_TRACE(kind);
        // The fixture is shared by both passes, so the earlier load has to go before the count
        // below is checked.
        data.loads.clear();
        EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kind));
        ASSERT_EQ(data.loads.size(), 1u);
        const RecordingData::Load& load = data.loads[0];
        // A marker line is followed by a label and its value for each record, all ended by CR LF.
        // Both kinds write the same bytes: the centroid sizes without the distances.
        EXPECT_EQ(load.bytes, "[KERVANO - PHENOTYPES]\r\n1.2.3\r\n4.0825\r\n1.2.40\r\n1.4142\r\n");
        EXPECT_EQ(load.incomingType, 0);
        // The folder prefix is asserted first, because the next line cuts it off to leave the bare
        // name.
        EXPECT_FALSE(load.external);
        // kervano + hhmmss + a random part + .tmp, in the temporary folder, owner only.
        ASSERT_EQ(load.path.substr(0, temp.folder().size()), temp.folder());
        EXPECT_TRUE(isTempName(load.path.substr(temp.folder().size()))) << load.path;
        EXPECT_EQ(load.mode, 0600u);
        // Removed after loading.
        EXPECT_TRUE(temp.names().empty());
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// The pairs come in the order 0-1, 0-2, 1-2, giving 3, 4, 5 for the triangle. The second record
// has two landmarks and therefore one value, so the count is not taken from the first record.
TEST_F(Export, DistancesUseEachRecordsOwnLandmarks) {
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kKindDistances));
    ASSERT_EQ(data.loads.size(), 1u);
    EXPECT_EQ(data.loads[0].bytes,
              "[KERVANO - PHENOTYPES]\r\n1.2.3\r\n3.0000\r\n4.0000\r\n5.0000\r\n1.2.40\r\n2.0000\r\n");
    EXPECT_TRUE(temp.names().empty());
}

TEST_F(Export, AlwaysAFullStopInTheFile) {
    // The separator is a process-wide setting that the object puts back when the test ends. The
    // expected bytes are the same as without it.
    ScopedDecimalSeparator comma(',');
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kKindDistances));
    ASSERT_EQ(data.loads.size(), 1u);
    EXPECT_EQ(data.loads[0].bytes,
              "[KERVANO - PHENOTYPES]\r\n1.2.3\r\n3.0000\r\n4.0000\r\n5.0000\r\n1.2.40\r\n2.0000\r\n");
}

TEST_F(Export, LabelsLoseTheirDatasetNumber) {
    results[0].Label = "7";           // no full stop: written whole
    results[1].Label = "0.1.2.3.4";   // only the first part goes
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kKindCentroidSize));
    ASSERT_EQ(data.loads.size(), 1u);
    EXPECT_EQ(data.loads[0].bytes, "[KERVANO - PHENOTYPES]\r\n7\r\n4.0825\r\n1.2.3.4\r\n1.4142\r\n");
}

TEST_F(Export, OtherKindsLeaveNoFile) {
    for (const char* kind : {"RWA", "distances", ""}) {
        SCOPED_TRACE(kind);
        // The result is false without a call to LoadDataFile, so an unknown kind does not touch
        // the data object.
        EXPECT_FALSE(LoadCalculatedPhenotypes(data, results, kind));
        EXPECT_TRUE(data.loads.empty());
        EXPECT_TRUE(temp.names().empty());
    }
}

TEST_F(Export, AFailedLoadIsFalseAndTheFileStillGoes) {
    // RecordingData returns false from LoadDataFile in every test, so success is judged by the
    // file type it reports back: 2 counts as loaded, -1 as failed.
    data.reportedType = -1;
    EXPECT_FALSE(LoadCalculatedPhenotypes(data, results, kKindDistancesCentroidSize));
    EXPECT_EQ(data.loads.size(), 1u);
    EXPECT_TRUE(temp.names().empty());
}

TEST_F(Export, TrappedFailuresLeaveNoFile) {
    // No records: nothing to load, and the marker-only file is removed.
    EXPECT_FALSE(LoadCalculatedPhenotypes(data, {}, kKindDistancesCentroidSize));
    // A record without a distance matrix.
    auto broken = results;
    // The first record is still complete, so the failure comes after part of the file could have
    // been written, and nothing may be loaded or left behind.
    broken[1].Distances.clear();
    EXPECT_FALSE(LoadCalculatedPhenotypes(data, broken, kKindDistances));
    EXPECT_TRUE(data.loads.empty());
    EXPECT_TRUE(temp.names().empty());
    EXPECT_TRUE(ui.boxes.empty());

    // A temporary folder that does not exist.
    FixedSystem gone(temp.file("missing") + "/", "/nowhere");
    ScopedServices inner(nullptr, &gone);
    EXPECT_FALSE(LoadCalculatedPhenotypes(data, results, kKindDistancesCentroidSize));
    EXPECT_TRUE(data.loads.empty());
}

TEST_F(Export, AFileAlreadyThereIsLeftAlone) {
    // The name a predictable export would have used.
    test_support::writeBytes(temp.file("kervano143205.tmp"), "somebody else's\r\n");
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kKindDistancesCentroidSize));
    ASSERT_EQ(data.loads.size(), 1u);
    EXPECT_NE(data.loads[0].path, temp.file("kervano143205.tmp"));
    // The folder holds the foreign file alone: the export neither reused it nor took it along when
    // removing its own.
    EXPECT_EQ(temp.names(), std::vector<std::string>{"kervano143205.tmp"});
    EXPECT_EQ(readBytes(temp.file("kervano143205.tmp")), "somebody else's\r\n");
}

TEST_F(Export, TakenNamesAreRetriedWithANewRandomPart) {
    // A plain file and a link to a file that does not exist yet, both under names the draws give.
    test_support::writeBytes(temp.file("kervano143205deadbeef.tmp"), "taken");
    // The link points to nothing, so a test for an existing target would call the name free, and
    // opening it would create "victim". The list of names further down shows that no such file
    // appeared.
    ASSERT_EQ(::symlink(temp.file("victim").c_str(), temp.file("kervano1432050000abcd.tmp").c_str()), 0);
    // The draws are padded to eight digits, 0xabcd becoming 0000abcd. The first two names are
    // taken and the third is free, so three draws are used.
    const std::vector<unsigned> draws = {0xdeadbeef, 0xabcd, 0x1a};
    std::size_t next = 0;
    auto file = distances_detail::createTempPhenotypeFile(temp.folder(), {14, 32, 5}, [&] { return draws[next++]; });
    EXPECT_EQ(file.path, temp.file("kervano1432050000001a.tmp"));
    EXPECT_EQ(next, 3u);
    file.writer->writeLine("x");
    // Destroying the writer ends its hold on the file before the folder is examined.
    file.writer.reset();
    EXPECT_EQ(readBytes(temp.file("kervano143205deadbeef.tmp")), "taken");
    EXPECT_EQ(temp.names(), (std::vector<std::string>{"kervano1432050000001a.tmp", "kervano1432050000abcd.tmp",
                                                      "kervano143205deadbeef.tmp"}));

    // A name that stays taken gives up after a bounded number of tries.
    int tries = 0;
    try {
        // The same draw comes back each time and its name was taken above, so the search can end
        // only through its limit. The counter shows one draw per try.
        distances_detail::createTempPhenotypeFile(temp.folder(), {14, 32, 5}, [&] { ++tries; return 0xdeadbeefu; });
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, err::FileExists);
    }
    EXPECT_EQ(tries, distances_detail::kTempNameTries);
}

TEST_F(Export, TempPathBuffer) {
    // 99 characters and the terminating zero fill the buffer; one more does not fit.
    const std::string fits = "/" + std::string(97, 'f') + "/";
    const std::string tooLong = "/" + std::string(98, 'f') + "/";
    ASSERT_EQ(fits.size(), 99u);
    FixedSystem a(fits, "/nowhere"), b(tooLong, "/nowhere");
    {
        ScopedServices inner(nullptr, &a);
        EXPECT_EQ(strTempPath(), fits);
    }
    {
        ScopedServices inner(nullptr, &b);
        EXPECT_EQ(strTempPath(), "");
    }
    // Once the inner scopes have ended, the services of the fixture are in force again.
    EXPECT_EQ(strTempPath(), temp.folder());
}

TEST_F(Export, TooLongATempFolderMeansTheCurrentFolder) {
    FixedSystem longFolder("/" + std::string(120, 'x') + "/", "/nowhere");
    ScopedServices inner(nullptr, &longFolder);
    ScratchDir cwd;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    // The working folder belongs to the whole process. The outcome is therefore stored first and
    // checked after the change back, so that a failed expectation cannot leave later tests in a
    // folder that is about to be deleted.
    ASSERT_EQ(::chdir(cwd.folder().c_str()), 0);
    const bool ok = LoadCalculatedPhenotypes(data, results, kKindDistancesCentroidSize);
    const std::vector<std::string> left = cwd.names();
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(ok);
    ASSERT_EQ(data.loads.size(), 1u);
    // With an empty folder text the path is the bare file name, which resolves against the current
    // folder.
    EXPECT_TRUE(isTempName(data.loads[0].path)) << data.loads[0].path;
    EXPECT_EQ(data.loads[0].mode, 0600u);
    EXPECT_TRUE(left.empty());
}

}  // namespace
}  // namespace kervano
