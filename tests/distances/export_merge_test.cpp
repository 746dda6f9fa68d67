/*
 * Runs the export against a real KERVANO_DATA, so the calculated values are written to a temporary
 * file, read back and merged into the phenotype dataset. Three exports of different kinds go into
 * the same object, and after them the stored values are compared as text lines. The order matters,
 * because a later export appends to the individuals that the first one created.
 */
#include <gtest/gtest.h>

#include "global/kervano_data.h"
#include "morphometry/distances/distances.h"
#include "platform/recording_ui.h"
#include "tests/distances/landmarks.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::individual;
using test_support::ScratchDir;
using test_support::triangle;

// The phenotype values the store holds, one line per individual: "key: v1 v2 ...".
std::vector<std::string> phenotypes(const KERVANO_DATA& data) {
    // The lines follow storage order, so a comparison also checks the order of populations,
    // families and individuals. std::to_string prints six decimals, which turns a stored 4.0825
    // into 4.082500.
    std::vector<std::string> out;
    for (const T_MetaPhenoPop& set : data.store().MetaPhenoPop)
        for (const T_PhenoPop& pop : set.PhenoPop)
            for (const T_PhenoFam& fam : pop.PhenoFam)
                for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                    std::string line = ind.Key;
                    line += ':';
                    for (const T_Phenotype& p : ind.Phenotypes) {
                        line += ' ';
                        line += std::to_string(p.Value);
                    }
                    out.push_back(line);
                }
    return out;
}

TEST(ExportIntoTheDataObject, CentroidSizesMergeIntoThePhenotypeDataset) {
    ScratchDir temp;
    RecordingUi ui;
    FixedSystem system(temp.folder(), "/nowhere");
    // Declared after the objects it points to, so it is destroyed before them.
    ScopedServices guard(&ui, &system);

    T_MetaPopulation sel{"", "0", {}};
    // The keys include a negative population number and four-digit parts, which have to survive
    // being written to the file and read back.
    sel.Population = {
        {"0.1", {{"0.1.2", {triangle("0.1.2.3"), individual("0.1.2.4", {{0, 0}, {0, 2}})}}}},
        {"0.-5", {{"0.-5.1000", {individual("0.-5.1000.1000", {{1, 1}, {4, 5}})}}}},
    };
    const auto results = CalculateDistancesAndCentroidSize(sel);

    KERVANO_DATA data;
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kKindDistancesCentroidSize));
    ASSERT_EQ(data.store().MetaPhenoPop.size(), 1u);
    const T_MetaPhenoPop& set = data.store().MetaPhenoPop[0];
    // The store was empty, so the first export has to build the dataset, its populations and its
    // families itself.
    EXPECT_EQ(set.Key, "0");
    EXPECT_EQ(set.Tipo, "");
    ASSERT_EQ(set.PhenoPop.size(), 2u);
    EXPECT_EQ(set.PhenoPop[0].Key, "0.1");
    EXPECT_EQ(set.PhenoPop[0].PhenoFam[0].Key, "0.1.2");
    // Four decimals, as written to the file: sqrt(50/3), sqrt(2), 5 / sqrt(2).
    EXPECT_EQ(phenotypes(data), (std::vector<std::string>{"0.1.2.3: 4.082500", "0.1.2.4: 1.414200",
                                                          "0.-5.1000.1000: 3.535500"}));
    // Exact equality holds because the value was read from the text 4.0825; the unrounded size,
    // 4.08248..., would fail here.
    EXPECT_EQ(set.PhenoPop[0].PhenoFam[0].PhenoIndiv[0].Phenotypes[0].Value, 4.0825);

    // A second export appends to the same individuals; the distances of another kind follow.
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, results, kKindCentroidSize));
    // One record is passed, with two landmarks and so a single distance, 2. The other individuals
    // keep the two values they had, which shows that values are matched by key and not by
    // position.
    EXPECT_TRUE(LoadCalculatedPhenotypes(data, {results[1]}, kKindDistances));
    EXPECT_EQ(phenotypes(data), (std::vector<std::string>{"0.1.2.3: 4.082500 4.082500",
                                                          "0.1.2.4: 1.414200 1.414200 2.000000",
                                                          "0.-5.1000.1000: 3.535500 3.535500"}));
    // The landmark dataset is not touched, no message was shown, no file is left.
    EXPECT_TRUE(data.store().MetaPopulation.empty());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(temp.names().empty());
}

}  // namespace
}  // namespace kervano
