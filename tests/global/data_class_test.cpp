// The store of KERVANO_DATA: MetaData get and put, InitiallizeMetaPhenoPop, the family counts
// and field access by name.
#include <gtest/gtest.h>

#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

// Checks that a KERVANO_DATA object keeps its store by value. Data enters through LoadDataFile,
// InitiallizeMetaPhenoPop or putMetaData and leaves through MetaData as a Variant holding a copy,
// while store() lets a test look at the store directly. The tests compare the store with a
// snapshot or with known values after a call, both when the call works and when it throws. Where
// files are loaded, a RecordingUi and a FixedSystem are put in place through ScopedServices before
// the first load. The small dataset built here serves as replacement content, as a wrong argument
// and as the source for lookup by name.
T_MetaPhenoPop scoreDataset() {
    T_MetaPhenoPop d;
    d.Key = "0";
    d.Tipo = "RWA";
    T_PhenoIndiv2 ind{"0.1.1.1", {{0.25}, {-1.5}}};
    d.PhenoPop.push_back({"0.1", {{"0.1.1", {ind}}}});
    return d;
}

TEST(DataClass, AFreshObjectIsEmpty) {
    KERVANO_DATA data;
    const Variant v = data.MetaData();
    ASSERT_TRUE(v.holds<T_MetaData>());
    EXPECT_TRUE(v.as<T_MetaData>().MetaPhenoPop.empty());
    EXPECT_TRUE(v.as<T_MetaData>().MetaPopulation.empty());
    EXPECT_EQ(v.as<T_MetaData>().FileName, "");
    // With no dataset to count, the result is -1 and not 0.
    EXPECT_EQ(data.PopFamiliesNumber(), -1);
    EXPECT_EQ(data.PhenoPopFamiliesNumber(), -1);
}

TEST(DataClass, GetHandsOutACopyAndPutReplacesTheWholeStore) {
    RecordingUi ui;
    FixedSystem sys{"/tmp/", "/"};
    ScopedServices guard(&ui, &sys);
    KERVANO_DATA data;
    i16 kind = 0;
    // The third argument is left out, so the load does not record a file name; that is why
    // FileName is still empty further down.
    data.LoadDataFile(fixture("points_two_of_five.txt"), kind);
    ASSERT_EQ(kind, 1);

    Variant copy = data.MetaData();
    // This is a reference into copy, not another copy, so the edits below change the very value
    // that putMetaData receives later.
    auto& changed = copy.as<T_MetaData>();
    changed.MetaPopulation[0].Population[0].Family[0].Individual[0].Points[0].x = 99.0;
    changed.FileName = "other.txt";
    EXPECT_EQ(data.store().MetaPopulation[0].Population[0].Family[0].Individual[0].Points[0].x, 1.5);
    EXPECT_EQ(data.MetaData().as<T_MetaData>().FileName, "");

    data.putMetaData(copy);
    EXPECT_EQ(data.store(), changed);
    // Changing the value that was put does not reach the store either.
    changed.FileName = "third.txt";
    EXPECT_EQ(data.store().FileName, "other.txt");
}

TEST(DataClass, PutOfAnythingButAMetaDataIsATypeMismatchAndChangesNothing) {
    KERVANO_DATA data;
    // The store gets content first, so that a put which cleared it before failing would show up in
    // the comparison.
    data.InitiallizeMetaPhenoPop(Variant(scoreDataset()));
    const T_MetaData before = data.store();
    // The last value is a real record of the data model, but a single phenotype dataset and not
    // the whole store, so it must be refused like the number and the text.
    for (const Variant& v : {Variant(), Variant(1.5), Variant("text"), Variant(scoreDataset())}) {
        SCOPED_TRACE(v.typeName());
        try {
            data.putMetaData(v);
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, 13);
            EXPECT_EQ(e.description, "Type mismatch");
        }
        EXPECT_EQ(data.store(), before);
    }
}

TEST(DataClass, InitiallizeMetaPhenoPopEmptiesOrReplacesThePhenotypeDataset) {
    RecordingUi ui;
    FixedSystem sys{"/tmp/", "/"};
    ScopedServices guard(&ui, &sys);
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(fixture("points_families.txt"), kind, true);
    // The flag makes both loads record their file name, and the second one wins: FileName is
    // "pheno_basic.txt" from here on.
    data.LoadDataFile(fixture("pheno_basic.txt"), kind, true);
    const T_MetaData loaded = data.store();

    // Without an argument the phenotype list is not left empty: it ends up with one default
    // dataset, so index 0 stays valid.
    EXPECT_FALSE(data.InitiallizeMetaPhenoPop());
    ASSERT_EQ(data.store().MetaPhenoPop.size(), 1u);
    EXPECT_EQ(data.store().MetaPhenoPop[0], T_MetaPhenoPop{});
    EXPECT_EQ(data.store().MetaPopulation, loaded.MetaPopulation);
    EXPECT_EQ(data.store().FileName, "pheno_basic.txt");
    // Dataset 0 exists here but has no populations, which also counts as -1.
    EXPECT_EQ(data.PhenoPopFamiliesNumber(), -1);

    EXPECT_FALSE(data.InitiallizeMetaPhenoPop(Variant(scoreDataset())));
    const T_MetaData after = data.MetaData().as<T_MetaData>();
    ASSERT_EQ(after.MetaPhenoPop.size(), 1u);
    EXPECT_EQ(after.MetaPhenoPop[0], scoreDataset());
    EXPECT_EQ(after.MetaPopulation, loaded.MetaPopulation);
    EXPECT_EQ(data.PhenoPopFamiliesNumber(), 1);

    // The wrong record fails, after the dataset was already emptied.
    EXPECT_THROW(data.InitiallizeMetaPhenoPop(Variant(T_PhenoPop{})), RuntimeError);
    // The state is the same as after the call without an argument, so a caller that catches the
    // error has lost the earlier phenotype dataset.
    EXPECT_EQ(data.store().MetaPhenoPop, std::vector<T_MetaPhenoPop>(1));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(DataClass, FamiliesNumbers) {
    RecordingUi ui;
    FixedSystem sys{"/tmp/", "/"};
    ScopedServices guard(&ui, &sys);
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(fixture("points_families.txt"), kind);
    EXPECT_EQ(data.PopFamiliesNumber(), 6);  // 2 + 3 + 1
    EXPECT_EQ(data.PhenoPopFamiliesNumber(), -1);
    data.LoadDataFile(fixture("pheno_uneven_counts.txt"), kind);
    // The file has two individuals, with 3 and 5 values, in one family; individuals do not add to
    // the count.
    EXPECT_EQ(data.PhenoPopFamiliesNumber(), 1);

    // A dataset without populations, a population without families, more than 32 767 in all.
    KERVANO_DATA other;
    other.LoadDataFile(fixture("points_marker_only.txt"), kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(other.PopFamiliesNumber(), -1);

    T_MetaData store;
    store.MetaPopulation.push_back({"", "0", {{"0.1", {}}}});
    // 20000 + 12767 = 32767, the largest value a 16-bit result can hold.
    store.MetaPhenoPop.push_back({"", "0", "", {{"0.1", std::vector<T_PhenoFam>(20000)}, {"0.2", std::vector<T_PhenoFam>(12767)}}});
    other.putMetaData(Variant(store));
    EXPECT_EQ(other.PopFamiliesNumber(), -1);
    EXPECT_EQ(other.PhenoPopFamiliesNumber(), 32767);
    // One family more makes 32768, which no longer fits; the result is then -1 and not a wrapped
    // number.
    store.MetaPhenoPop[0].PhenoPop[1].PhenoFam.emplace_back();
    other.putMetaData(Variant(store));
    EXPECT_EQ(other.PhenoPopFamiliesNumber(), -1);
    // Only dataset 0 is counted.
    store.MetaPopulation.insert(store.MetaPopulation.begin(), {"", "0", {{"0.1", {{}, {}}}}});
    other.putMetaData(Variant(store));
    // The new first dataset has one population with two families. The dataset without families has
    // moved to index 1 and plays no part.
    EXPECT_EQ(other.PopFamiliesNumber(), 2);
}

TEST(DataClass, FieldsAreFoundByNameWithoutRegardToCase) {
    KERVANO_DATA data;
    data.InitiallizeMetaPhenoPop(Variant(scoreDataset()));
    const Variant store = data.MetaData();
    for (const char* name : {"MetaPhenoPop", "metaphenopop", "METAPHENOPOP"}) {
        SCOPED_TRACE(name);
        const Variant datasets = store.field(name);
        // A list member comes back as a VariantArray whose elements are Variants themselves, so
        // field can be called again on an element, as done for the first dataset below.
        ASSERT_TRUE(datasets.holds<VariantArray>());
        ASSERT_EQ(datasets.as<VariantArray>().size(), 1u);
        const Variant& first = datasets.as<VariantArray>()[0];
        EXPECT_EQ(first.field("tipo").as<std::string>(), "RWA");
        EXPECT_EQ(first.field("KEY").as<std::string>(), "0");
    }
    EXPECT_TRUE(store.field("metapopulation").as<VariantArray>().empty());
    EXPECT_EQ(store.field("filename").as<std::string>(), "");
}

}  // namespace
}  // namespace kervano::testing
