// Loading through a pipe or a FIFO: the marker and the reader share one stream, so such an input
// fills the store exactly as the same bytes in a regular file do.
#include <gtest/gtest.h>

#include "tests/global/test_support.h"
#include "tests/support/pipe_feed.h"

namespace kervano::testing {
namespace {

using test_support::FifoFeed;
using test_support::PipeFeed;

// 8 000 individuals of two values in 6 populations of 30 families: far beyond the first 64 KiB.
std::string largePhenotypes() {
    std::string text = "[KERVANO-PHENOTYPES]\r\n";
    for (int n = 0; n < 8000; ++n) {
        text += std::to_string(1 + n / 1500) + "." + std::to_string(1 + (n / 50) % 30) + "." +
                std::to_string(1 + n % 50) + "\r\n";
        text += std::to_string(n) + ".25\r\n" + std::to_string(n % 7) + "\r\n";
    }
    return text;
}

struct StreamLoading : DataFixture {
    TempDir dir;
    // The store and the boxes of the bytes loaded from a regular file, and the number of
    // individuals they hold.
    T_MetaData fromFile(const std::string& bytes) {
        KERVANO_DATA fresh;
        i16 kind = 0;
        fresh.LoadDataFile(dir.write("file.txt", bytes), kind, false);
        fileBoxes = ui.boxes;
        ui.boxes.clear();
        return fresh.store();
    }
    std::vector<RecordedBox> fileBoxes;
};

std::size_t individuals(const T_MetaData& store) {
    std::size_t n = 0;
    for (const auto& pop : store.MetaPhenoPop.at(0).PhenoPop)
        for (const auto& fam : pop.PhenoFam) n += fam.PhenoIndiv.size();
    return n;
}

TEST_F(StreamLoading, APipeAndAFifoLoadEveryIndividual) {
    const std::string bytes = largePhenotypes();
    ASSERT_GT(bytes.size(), std::size_t{1} << 17);
    const T_MetaData expected = fromFile(bytes);
    ASSERT_EQ(individuals(expected), 8000u);
    {
        PipeFeed pipe(bytes);
        EXPECT_EQ(load(pipe.path()), filekind::Phenotypes);
    }
    EXPECT_EQ(data.store(), expected);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{});

    KERVANO_DATA other;
    FifoFeed fifo(dir.file("fifo"), bytes);
    i16 kind = 0;
    other.LoadDataFile(dir.file("fifo"), kind, false);  // one writer: opened once, read once
    EXPECT_EQ(kind, filekind::Phenotypes);
    EXPECT_EQ(other.store(), expected);
}

// A stop half-way gives the same box from a pipe as from the file, line number and all.
TEST_F(StreamLoading, AReaderStopIsTheSameThroughAPipe) {
    const std::string bytes = largePhenotypes() + "12,5\r\n";
    const T_MetaData expected = fromFile(bytes);
    ASSERT_EQ(fileBoxes.size(), 1u);
    KERVANO_DATA piped;
    {
        PipeFeed pipe(bytes, 333);
        TextReader in(ByteSource::open(pipe.path()));
        i16 kind = 0;
        piped.LoadDataStream(&in, dir.file("file.txt"), kind, false);
        EXPECT_EQ(kind, filekind::Unknown);
    }
    EXPECT_EQ(piped.store(), expected);
    EXPECT_EQ(ui.boxes, fileBoxes);
}

TEST_F(StreamLoading, AnInputThatCouldNotBeOpenedIsRefusedAndNamed) {
    i16 kind = 0;
    data.LoadDataStream(nullptr, "standard input", kind, true);
    EXPECT_EQ(kind, filekind::Unknown);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{rejectedBox()});
    EXPECT_EQ(data.store().FileName, "");  // a refused input names nothing
}

}  // namespace
}  // namespace kervano::testing
