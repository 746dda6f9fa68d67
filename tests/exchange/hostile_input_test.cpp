// What no real file is but any file may be: cut short anywhere, binary garbage, lines of a
// megabyte, line ends of every style mixed, numbers at and beyond the limits. Every importer
// either imports or refuses with a message naming the file; none crashes.
#include <gtest/gtest.h>

#include <cstdint>

#include "exchange/text.h"
#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// The format is given with each fixture so that damaged bytes still reach the importer under test,
// whatever their content now looks like. A fixture added here must import undamaged, because the
// truncation test asserts that for the full bytes.
const std::vector<std::pair<std::string, Format>> kFixtures{
    {"tps-curves-scale-comments.tps", Format::Tps}, {"tps-mixed-line-ends.tps", Format::Tps},
    {"nts-wrong-header.nts", Format::Nts},           {"nts-landmark-columns.nts", Format::Nts},
    {"morphologika-labels.txt", Format::Morphologika}, {"wide.csv", Format::Table},
    {"wide-blocked.tsv", Format::Table},             {"long.csv", Format::Table},
    {"points-lf-bom.txt", Format::Kervano},          {"phenotypes-lf.txt", Format::Kervano},
};

// Imports, or checks the refusal names the input; returns whether it imported.
bool importsOrRefusesClearly(const std::string& bytes, Format format) {
    ImportOptions o;
    o.format = format;
    // Only ExchangeError counts as a refusal. Another exception type passes through this handler
    // and fails the calling test.
    try {
        importInputs({{"in.dat", bytes}}, o);
        return true;
    } catch (const ExchangeError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
        // is the name under which the bytes were handed in above.
        EXPECT_EQ(std::string(e.what()).rfind("in.dat:", 0), 0u) << e.what();
        return false;
    }
}

TEST(HostileInput, EveryTruncationOfEveryFixture) {
    for (const auto& [name, format] : kFixtures) {
        SCOPED_TRACE(name);
        const std::string bytes = test_support::readBytes(fixture(name));
        // The lengths run from 0, the empty file, to one byte short of the whole. The result is
        // ignored because a shortened file may still be valid, for instance when only its last
        // line end is gone.
        for (std::size_t n = 0; n < bytes.size(); ++n) importsOrRefusesClearly(bytes.substr(0, n), format);
        EXPECT_TRUE(importsOrRefusesClearly(bytes, format));
    }
}

TEST(HostileInput, BinaryGarbageAndMixedLineEnds) {
    // The start value is fixed, so each run produces the same bytes and a failure can be repeated.
    // The unsigned arithmetic wraps modulo 2^32, which is well defined.
    std::uint32_t state = 12345;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (const auto& [name, format] : kFixtures) {
        SCOPED_TRACE(name);
        const std::string bytes = test_support::readBytes(fixture(name));
        for (int k = 0; k < 200; ++k) {
            std::string garbage(64 + next() % 512, '\0');
            // The top byte is used because the low bits of a generator with a power-of-two modulus
            // repeat after short periods.
            for (char& c : garbage) c = static_cast<char>(next() >> 24);
            // Blocks of 64 to 575 random bytes must be refused in every format, unlike the damaged
            // fixtures below, which may go either way.
            EXPECT_FALSE(importsOrRefusesClearly(garbage, format));
            // The fixture with a few bytes overwritten.
            std::string damaged = bytes;
            // At most three bytes change, since a position can be drawn twice or receive the value
            // it already had. A changed digit can leave a valid file, so only the form of a
            // possible refusal is checked.
            for (int d = 0; d < 3; ++d) damaged[next() % damaged.size()] = static_cast<char>(next() >> 24);
            importsOrRefusesClearly(damaged, format);
        }
        // Every line end turned into another style, line by line: the same import.
        std::string mixed;
        int style = 0;
        // The styles rotate by line: the first ends in CR LF, the second in CR, the third in LF.
        // The increment happens in the condition, before either branch reads the counter.
        // splitLines also drops a leading byte-order mark, so the rebuilt text has none.
        for (const Line& line : splitLines(bytes)) mixed += std::string(line.text) + (++style % 3 == 0 ? "\n" : style % 3 == 1 ? "\r\n" : "\r");
        ImportOptions o;
        o.format = format;
        EXPECT_EQ(importInputs({{"in.dat", mixed}}, o).data, importInputs({{"in.dat", bytes}}, o).data);
    }
}

TEST(HostileInput, MegabyteLines) {
    // Both strings are 1,048,576 characters long. The digits form one number far beyond the range
    // of a double, while the letters are no number, so the two take different paths through the
    // parsers.
    const std::string mb(1 << 20, '7');
    const std::string junk(1 << 20, 'x');
    const std::vector<std::pair<std::string, Format>> cases{
        {"LM=1\n" + mb + " 1\n", Format::Tps},
        {"LM=1\n" + junk + "\n", Format::Tps},
        {"ID=" + junk + "\n", Format::Tps},
        {"1 1 2 0\n" + mb + " 1\n", Format::Nts},
        {junk + "\n", Format::Nts},
        {"[" + junk + "]\n", Format::Morphologika},
        {"id,x1,y1\n" + junk + "," + mb + ",1\n", Format::Table},
        {junk + "," + junk + "\n", Format::Table},
        {"[KERVANO-POINTS]\n1.1.1\n" + mb + " 0\n", Format::Kervano},
        {"[KERVANO-PHENOTYPES]\n1.1." + mb + "\n1\n", Format::Kervano},
    };
    for (const auto& [bytes, format] : cases) {
        // The label is cut to 30 characters to keep a megabyte line out of the failure output.
        SCOPED_TRACE(bytes.substr(0, 30));
        importsOrRefusesClearly(bytes, format);
    }
    // A refusal quotes a corrupt line only in part.
    try {
        importInputs({{"in.dat", "LM=1\n" + junk + "\n"}}, {});
        // Without this line an import that succeeded would leave the try block unnoticed and the
        // test would pass.
        ADD_FAILURE() << "not refused";
    } catch (const ExchangeError& e) {
        // The offending line has over a million characters, so a message below 300 can hold only a
        // small part of it.
        EXPECT_LT(std::string(e.what()).size(), 300u);
    }
}

TEST(HostileInput, NumbersAtAndBeyondTheLimits) {
    struct Case {
        std::string bytes;
        std::string message;  // "" when imported
        bool applyScale = false;
    };
    // Each limit is approached from a valid side. 1e308 is a valid double and overflows only when
    // multiplied by 10, which is why that case applies the scale. LM=2 and POINTS=32766 are each
    // valid counts, but their sum of 32768 is one too many.
    const std::vector<Case> cases{
        {"LM=1\n1.7976931348623157e308 -1.7976931348623157e308\n", ""},
        {"LM=1\n1e-400 4.9e-324\n", ""},
        {"LM=1\n1.8e308 0\nID=a\n",
         "in.dat:2: landmark 1 of specimen 'a': '1.8e308' is beyond the range of a double; correct the coordinate"},
        {"LM=1\n1e308 0\nSCALE=10\n",
         "in.dat:1: specimen number 1: a coordinate times SCALE= '10' is beyond the range of a double; check the scale", true},
        {"LM=32767\n0 0\n",
         "in.dat:1: the file ends after 1 of the 32767 points LM=32767 announces; the file may be cut short: complete "
         "it or correct the count"},
        {"LM=-1\n", "in.dat:1: LM= '-1' is not a count (a whole number from 0); correct it"},
        {"LM=1e3\n", "in.dat:1: LM= '1e3' is not a count (a whole number from 0); correct it"},
        {"LM=20000\nCURVES=1\n", "in.dat:1: LM=20000 announces 20000 points, but line 2 ('CURVES=1') comes after 0; "
                                 "correct the count"},
        {"LM=2\n0 0\n0 0\nCURVES=1\nPOINTS=32766\n",
         "in.dat:5: specimen number 1 would have more than 32 767 landmarks, more than Kervano holds; check the counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        ImportOptions o;
        o.applyScale = c.applyScale;
        // refusalOf returns an empty string when the input is imported, so the cases with an empty
        // message assert success.
        EXPECT_EQ(refusalOf({{"in.dat", c.bytes}}, o), c.message);
    }
}

}  // namespace
}  // namespace kervano::exchange::testing
