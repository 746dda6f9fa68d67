// Selections by key: deep copies of a dataset or a population, Empty otherwise, and the
// subscript failures over arrays without elements; the view of a dataset in place.
#include <gtest/gtest.h>

#include <functional>

#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

struct Selections : DataFixture {
    void SetUp() override { ASSERT_EQ(load(fixture("points_families.txt")), 1); }
};

void expectSubscriptError(const std::function<Variant()>& call) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, 9);
        EXPECT_EQ(e.description, "Subscript out of range");
    }
}

TEST_F(Selections, KeysByLevel) {
    struct Case {
        std::string key;
        std::string type;  // the type name of the result
        std::string tree;  // for a population: its summary as the only one of a dataset
    };
    const std::vector<Case> cases{
        {"0", "T_MetaPopulation", ""},
        {"0.2", "T_Population", "P 0.2|F 0.2.1|I 0.2.1.1 4|F 0.2.2|I 0.2.2.1 4|F 0.2.3|I 0.2.3.1 4|"},
        {"0.1", "T_Population", "P 0.1|F 0.1.1|I 0.1.1.1 4|I 0.1.1.2 4|F 0.1.2|I 0.1.2.1 4|"},
        {"0.4", "Empty", ""},
        {"0.01", "Empty", ""},
        {"1", "Empty", ""},
        {"0.1.1", "Empty", ""},
        {"0.1.1.1", "Empty", ""},
        {"", "Empty", ""},
        {".", "Empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Variant v = data.GetAnySelection(c.key);
        EXPECT_EQ(v.typeName(), c.type);
        // The view lends exactly the datasets the selection copies, from the store itself.
        const T_MetaPopulation* view = data.DatasetView(c.key);
        EXPECT_EQ(view != nullptr, v.holds<T_MetaPopulation>());
        if (view) {
            EXPECT_EQ(view, &data.store().MetaPopulation[0]);
        }
        if (v.holds<T_Population>()) {
            EXPECT_EQ(summary(T_MetaPopulation{"", "", {v.as<T_Population>()}}), c.tree);
        }
    }
    EXPECT_EQ(data.GetAnySelection("0").as<T_MetaPopulation>(), data.store().MetaPopulation[0]);
}

TEST_F(Selections, TheCopyIsDeep) {
    Variant dataset = data.GetAnySelection("0");
    dataset.as<T_MetaPopulation>().Population[0].Family[0].Individual[0].Points[0].x = -7.0;
    Variant pop = data.GetAnySelection("0.3");
    pop.as<T_Population>().Family[0].Individual[0].Points[0].y = -7.0;
    const auto& store = data.store().MetaPopulation[0];
    EXPECT_EQ(store.Population[0].Family[0].Individual[0].Points[0], (T_Point2{1.5, 11.25}));
    EXPECT_EQ(store.Population[2].Family[0].Individual[0].Points[0], (T_Point2{1.5, 11.25}));
    EXPECT_EQ(data.GetAnySelection("0.3").as<T_Population>(), store.Population[2]);
}

TEST_F(Selections, PhenotypeSelections) {
    expectSubscriptError([&] { return data.GetAnyPhenoSelection("0"); });
    expectSubscriptError([&] { return data.GetAnyPhenoSelection("0.1"); });
    EXPECT_TRUE(data.GetAnyPhenoSelection("0.1.1").isEmpty());
    EXPECT_TRUE(data.GetAnyPhenoSelection("").isEmpty());

    ASSERT_EQ(load(fixture("pheno_uneven_counts.txt")), 2);
    const Variant d = data.GetAnyPhenoSelection("0");
    ASSERT_TRUE(d.holds<T_MetaPhenoPop>());
    EXPECT_EQ(d.as<T_MetaPhenoPop>().Tipo, "");
    EXPECT_EQ(d.as<T_MetaPhenoPop>(), data.store().MetaPhenoPop[0]);
    EXPECT_EQ(data.GetAnyPhenoSelection("0.1").as<T_PhenoPop>(), data.store().MetaPhenoPop[0].PhenoPop[0]);
    EXPECT_TRUE(data.GetAnyPhenoSelection("0.2").isEmpty());
    EXPECT_TRUE(data.GetAnyPhenoSelection("0.1.1.2").isEmpty());

    // An emptied dataset has no key, and no populations to search.
    data.InitiallizeMetaPhenoPop();
    EXPECT_TRUE(data.GetAnyPhenoSelection("0").isEmpty());
    expectSubscriptError([&] { return data.GetAnyPhenoSelection("0.1"); });
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(SelectionsOfAStore, FailOverArraysWithoutElementsAndTakeTheLastMatch) {
    KERVANO_DATA data;
    expectSubscriptError([&] { return data.GetAnySelection("0"); });
    expectSubscriptError([&] { return data.DatasetView("0"), Variant(); });
    expectSubscriptError([&] { return data.GetAnySelection("0.1"); });
    EXPECT_TRUE(data.GetAnySelection("0.1.1").isEmpty());

    // A store put whole may hold several datasets and duplicate keys: the last match wins.
    T_MetaData store;
    store.MetaPopulation.push_back({"first", "0", {{"0.1", {{"a", {}}}}}});
    store.MetaPopulation.push_back({"second", "0", {{"0.1", {{"b", {}}}}, {"0.1", {{"c", {}}}}}});
    data.putMetaData(Variant(store));
    EXPECT_EQ(data.GetAnySelection("0").as<T_MetaPopulation>().File, "second");
    EXPECT_EQ(data.DatasetView("0"), &data.store().MetaPopulation[1]);
    EXPECT_EQ(data.GetAnySelection("0.1").as<T_Population>().Family[0].Key, "c");

    // Any dataset without populations stops a population search, even after a match.
    store.MetaPopulation.push_back({"third", "2", {}});
    data.putMetaData(Variant(store));
    expectSubscriptError([&] { return data.GetAnySelection("0.1"); });
    EXPECT_EQ(data.GetAnySelection("2").as<T_MetaPopulation>().File, "third");
}

}  // namespace
}  // namespace kervano::testing
