// The trees of both windows, node by node: keys, texts, pictures, parents and the selection.
#include <gtest/gtest.h>

#include "genetics/commands/genetics_commands.h"
#include "morphometry/commands/morphometry_commands.h"
#include "tests/commands/store_builder.h"

namespace kervano {
namespace {

using test_support::landmarkDataset;
using test_support::phenotypeDataset;
using test_support::putStore;

// EXPECT_EQ is a macro over templates, which cannot deduce a type from a bare braced list, so this
// names the type. The fields run key, text, picture, parent key, as in {"D0.1", "Population 0.1",
// 3, "D0"}; an empty parent marks the root.
std::vector<TreeNode> nodes(std::initializer_list<TreeNode> list) { return list; }

TEST(MorphometryTree, WithoutLandmarkDataOnlyTheNoticeAndNothingSelected) {
    KERVANO_DATA data;
    const DatasetTree tree = morphometryTree(data);
    // The notice is a node of its own under the root, so the tree is not empty even without data;
    // the selected key stays empty.
    EXPECT_EQ(tree.nodes(), nodes({{"M", "KERVANO", 1, ""}, {"I", "Coordinate data not available", 6, "M"}}));
    EXPECT_EQ(tree.selectedKey, "");
}

TEST(MorphometryTree, PopulationsAndFamiliesWithTheFirstDatasetSelected) {
    KERVANO_DATA data;
    T_MetaPopulation ds = landmarkDataset(2, 2, 1);
    ds.Population[1].Family.clear();  // a population without families
    putStore(data, {ds});
    const DatasetTree tree = morphometryTree(data);
    // Nodes come depth first, a parent before its children. The placeholder of an empty population
    // takes its key from the parent, F + D0.2, so two empty populations would not collide on one
    // key.
    EXPECT_EQ(tree.nodes(), nodes({{"M", "KERVANO", 1, ""},
                                   {"D0", "Dataset 0", 2, "M"},
                                   {"D0.1", "Population 0.1", 3, "D0"},
                                   {"D0.1.1", "Family 0.1.1", 4, "D0.1"},
                                   {"D0.1.2", "Family 0.1.2", 4, "D0.1"},
                                   {"D0.2", "Population 0.2", 3, "D0"},
                                   {"FD0.2", "Empty", 0, "D0.2"}}));
    EXPECT_EQ(tree.selectedKey, "D0");
}

TEST(MorphometryTree, ADatasetWithoutPopulationsShowsEmpty) {
    KERVANO_DATA data;
    T_MetaPopulation ds;
    ds.Key = "0";
    putStore(data, {ds});
    // The placeholder for a dataset without populations has the fixed key P, while the one for a
    // population without families includes its parent's key.
    EXPECT_EQ(morphometryTree(data).nodes(),
              nodes({{"M", "KERVANO", 1, ""}, {"D0", "Dataset 0", 2, "M"}, {"P", "Empty", 0, "D0"}}));
}

// From 100 families in the whole dataset on, population nodes carry their own count instead.
TEST(MorphometryTree, FamiliesAreListedBelowOneHundredInAll) {
    struct Case {
        int familiesOfFirst, familiesOfSecond;
        bool listed;
    };
    // The limit is on the sum over the populations: 60 + 39 = 99 still lists the families, 60 + 40
    // = 100 does not. 1 + 99 shows that a total of 100 is enough although neither population
    // reaches it alone.
    for (const Case c : {Case{60, 39, true}, Case{60, 40, false}, Case{1, 99, false}}) {
        SCOPED_TRACE(c.familiesOfFirst + c.familiesOfSecond);
        KERVANO_DATA data;
        T_MetaPopulation ds = landmarkDataset(2, c.familiesOfFirst, 1, 4);
        // The builder gives both populations the same number of families, so the second is cut or
        // filled up here: 60 becomes 39 or 40, and 1 becomes 99 by copying a family of the first
        // population.
        ds.Population[1].Family.resize(static_cast<std::size_t>(c.familiesOfSecond), ds.Population[0].Family[0]);
        // The copies still carry the key of the family they came from. Without new keys the listed
        // nodes would repeat a key, which the tree refuses with an error.
        for (std::size_t f = 0; f < ds.Population[1].Family.size(); ++f)
            ds.Population[1].Family[f].Key = "0.2." + std::to_string(f + 1);
        putStore(data, {ds});
        const DatasetTree tree = morphometryTree(data);
        // The 4 stands for the root, the dataset and its two populations; 99 listed families make
        // 103 nodes.
        const std::size_t expected = 4 + (c.listed ? static_cast<std::size_t>(c.familiesOfFirst + c.familiesOfSecond) : 0);
        EXPECT_EQ(tree.nodes().size(), expected);
        // Index 2 is the first population, after the root and D0. The count follows the text
        // without a space, as in "Population 0.1(60families)".
        EXPECT_EQ(tree.nodes()[2].text, c.listed ? "Population 0.1"
                                                 : "Population 0.1(" + std::to_string(c.familiesOfFirst) + "families)");
    }
}

TEST(GeneticsTree, RootTextSaysWhereThePhenotypesCameFrom) {
    struct Case {
        bool landmarks, phenotypes;
        const char* root;
    };
    // All four combinations are covered. Landmarks turn LOADED into CALCULATED when phenotypes
    // exist; landmarks alone give the bare word, and no data at all still reads LOADED.
    for (const Case c : {Case{false, false, "PHENOTYPES (LOADED)"}, Case{false, true, "PHENOTYPES (LOADED)"},
                         Case{true, false, "PHENOTYPES"}, Case{true, true, "PHENOTYPES (CALCULATED)"}}) {
        SCOPED_TRACE(c.root);
        KERVANO_DATA data;
        std::vector<T_MetaPopulation> l;
        std::vector<T_MetaPhenoPop> p;
        if (c.landmarks) l.push_back(landmarkDataset(1, 1, 1));
        if (c.phenotypes) p.push_back(phenotypeDataset(1, 1, 1));
        // The file name becomes the text of the dataset node, also in the case where the root says
        // CALCULATED.
        putStore(data, l, p, "/data/fish.txt");
        const DatasetTree tree = geneticsTree(data);
        EXPECT_EQ(tree.nodes()[0], (TreeNode{"M", c.root, 1, ""}));
        if (c.phenotypes) {
            EXPECT_EQ(tree.nodes()[1], (TreeNode{"D0", "/data/fish.txt", 2, "M"}));
            EXPECT_EQ(tree.selectedKey, "D0");
        } else {
            EXPECT_EQ(tree.nodes(), nodes({{"M", c.root, 1, ""}, {"I", "Phenotypes data not available", 6, "M"}}));
            EXPECT_EQ(tree.selectedKey, "");
        }
    }
}

TEST(GeneticsTree, FamiliesUpToNinetyNineThenCounts) {
    for (int families : {99, 100}) {
        SCOPED_TRACE(families);
        KERVANO_DATA data;
        T_MetaPhenoPop ds = phenotypeDataset(2, 50, 1);
        // Two populations of 50 families make 100; dropping the last family of the second gives
        // 99, the largest total that is still listed.
        if (families == 99) ds.PhenoPop[1].PhenoFam.pop_back();
        putStore(data, {}, {ds}, "f.txt");
        // The tree is a temporary that ends with this statement, so n is held by value and not as
        // a reference.
        const auto n = geneticsTree(data).nodes();
        if (families == 99) {
            // Root and dataset, two populations, 99 families: 103 nodes. The last is D0.2.49
            // because the second population lost its fiftieth family.
            EXPECT_EQ(n.size(), 2u + 2 + 99);
            EXPECT_EQ(n[2], (TreeNode{"D0.1", "Population 0.1", 3, "D0"}));
            EXPECT_EQ(n[3], (TreeNode{"D0.1.1", "Family 0.1.1", 4, "D0.1"}));
            EXPECT_EQ(n.back(), (TreeNode{"D0.2.49", "Family 0.2.49", 4, "D0.2"}));
        } else {
            EXPECT_EQ(n, nodes({{"M", "PHENOTYPES (LOADED)", 1, ""},
                                {"D0", "f.txt", 2, "M"},
                                {"D0.1", "Population 0.1(50families)", 3, "D0"},
                                {"D0.2", "Population 0.2(50families)", 3, "D0"}}));
        }
    }
}

TEST(GeneticsTree, EmptyPopulationsAndDatasets) {
    KERVANO_DATA data;
    T_MetaPhenoPop ds = phenotypeDataset(2, 1, 1);
    ds.PhenoPop[1].PhenoFam.clear();
    // The second dataset is default-built and has no populations, yet its node is D1, numbered by
    // its place in the list. Both datasets show the same file name.
    putStore(data, {}, {ds, T_MetaPhenoPop{}}, "f.txt");
    EXPECT_EQ(geneticsTree(data).nodes(), nodes({{"M", "PHENOTYPES (LOADED)", 1, ""},
                                                 {"D0", "f.txt", 2, "M"},
                                                 {"D0.1", "Population 0.1", 3, "D0"},
                                                 {"D0.1.1", "Family 0.1.1", 4, "D0.1"},
                                                 {"D0.2", "Population 0.2", 3, "D0"},
                                                 {"FD0.2", "Empty", 0, "D0.2"},
                                                 {"D1", "f.txt", 2, "M"},
                                                 {"P", "Empty", 0, "D1"}}));
}

TEST(DatasetTree, RepeatedKeysAndUnknownParentsFailAsTheTreeControlDoes) {
    DatasetTree tree;
    // The parent key comes first here, unlike in TreeNode, where the key leads and the parent is
    // last. An empty parent adds a root.
    tree.add("", "M", "root", picture::Root);
    // The parent M exists, so it is the repeated key that fails here; in the next call the key Y
    // is new and the parent X is unknown.
    EXPECT_THROW(tree.add("M", "M", "again", 0), RuntimeError);
    EXPECT_THROW(tree.add("X", "Y", "orphan", 0), RuntimeError);
    // Both refused calls left nothing behind, so a caller that catches the error still has the
    // tree it had before.
    EXPECT_EQ(tree.nodes().size(), 1u);
}

}  // namespace
}  // namespace kervano
