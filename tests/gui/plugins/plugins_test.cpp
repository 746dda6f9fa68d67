// Both plug-ins loaded into one process through the host's own catalogue: one data object and
// one set of services, so a message box raised inside either reaches the host's UI.
#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QWidget>
#include <filesystem>

#include "apps/gui/gui.h"
#include "platform/recording_ui.h"
#include "tests/commands/store_builder.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::readBytes;

// A host container with the window id Start looks for.
struct Container : QWidget {
    Container() {
        resize(1000, 700);
        setProperty(kContainerHandleProperty, QVariant::fromValue<qulonglong>(winId()));
    }
};

class Plugins : public ::testing::Test {
protected:
    Plugins() : catalogue_(KERVANO_PLUGIN_DIR), services_(&ui_, nullptr), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
        catalogue_.scan();
    }
    ~Plugins() override { std::filesystem::current_path(previous_); }

    std::unique_ptr<PluginEntry> start(const char* component, QWidget& container) {
        const gui::PluginFile* file = catalogue_.find(component);
        EXPECT_NE(file, nullptr) << component;
        if (!file) return nullptr;
        auto entry = file->plugin->createEntry();
        entry->Start(data_, &container);
        return entry;
    }
    static void press(PluginEntry& entry, const char* key) {
        QAction* action = entry.window()->findChild<QAction*>(key);
        ASSERT_NE(action, nullptr) << key;
        action->trigger();
    }

    test_support::ScratchDir dir_;
    gui::PluginCatalogue catalogue_;
    RecordingUi ui_;
    ScopedServices services_;
    std::filesystem::path previous_;
    KERVANO_DATA data_;
};

TEST_F(Plugins, BothAreFoundInTheBuiltFolderWithTheirIdentity) {
    ASSERT_EQ(catalogue_.plugins().size(), 2u);
    EXPECT_EQ(catalogue_.plugins()[0].component, "KervanoMorphometry");
    EXPECT_EQ(catalogue_.plugins()[0].className, "clsMorphometry");
    EXPECT_EQ(catalogue_.plugins()[1].component, "KervanoGenetics");
    EXPECT_EQ(catalogue_.plugins()[1].className, "clsGenetics");
    EXPECT_TRUE(catalogue_.refused().empty());
    // A plug-in file outside the folder is never loaded, even a good one.
    const std::string elsewhere = dir_.file("libKervanoMorphometry.so");
    std::filesystem::copy_file(std::string(KERVANO_PLUGIN_DIR) + "/libKervanoMorphometry.so", elsewhere);
    EXPECT_EQ(catalogue_.load(QString::fromStdString(elsewhere)), nullptr);
}

// Each plug-in runs a command on the host's one data object, and the message boxes raised
// inside each reach the recording UI the test installed in KervanoGlobal.
TEST_F(Plugins, CommandsRunInsideEachAndTheirBoxesReachTheHost) {
    T_MetaPopulation threeLandmarks = test_support::landmarkDataset(2, 2, 2, 3);
    T_MetaPhenoPop oneFamily = test_support::phenotypeDataset(2, 2, 2);
    oneFamily.PhenoPop[1].PhenoFam.resize(1);
    test_support::putStore(data_, {threeLandmarks}, {oneFamily});

    Container morphometryContainer, geneticsContainer;
    auto morphometry = start("KervanoMorphometry", morphometryContainer);
    auto genetics = start("KervanoGenetics", geneticsContainer);
    ASSERT_TRUE(morphometry && genetics);

    ui_.savePaths = {dir_.file("d.dat"), dir_.file("u.dat"), dir_.file("h.dat")};
    press(*morphometry, "DISTANCESCENTROIDSIZE");
    EXPECT_NE(readBytes(dir_.file("d.dat")).find("[KERVANO - DISTANCES AND CENTROID SIZE]"), std::string::npos);
    EXPECT_FALSE(morphometry->window()->findChild<QPlainTextEdit*>("txtRes")->toPlainText().isEmpty());
    EXPECT_EQ(data_.store().MetaPhenoPop[0].PhenoPop[1].PhenoFam.size(), 2u) << "the centroid sizes reached the host's data";

    press(*morphometry, "Uniform");  // three landmarks: the analysis says it cannot run
    T_MetaPhenoPop oneFamilySizes = data_.store().MetaPhenoPop[0];
    oneFamilySizes.PhenoPop[1].PhenoFam.resize(1);
    data_.InitiallizeMetaPhenoPop(Variant(oneFamilySizes));
    press(*genetics, "halfSib");  // a population with one family: the analysis stops

    ASSERT_EQ(ui_.boxes.size(), 2u);
    EXPECT_EQ(ui_.boxes[0].title, "KervanoMorphometry");
    EXPECT_EQ(ui_.boxes[1].text, "Some population with only one family");
    EXPECT_EQ(ui_.boxes[1].title, "KervanoGenetics");
}

}  // namespace
}  // namespace kervano
