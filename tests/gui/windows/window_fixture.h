#pragma once
// What the window tests share: the recording UI installed, a fresh folder that is also the
// current folder (R.dat and RefConf.dat land there), a host container with its "hwnd", and the
// user's gestures on a window.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>
#include <filesystem>

#include "global/ui/window_entry.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano::test_support {

class WindowTest : public ::testing::Test {
protected:
    WindowTest() : services_(&ui_, nullptr), previousFolder_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
        container_.resize(1280, 760);
        container_.setProperty(kContainerHandleProperty, QVariant::fromValue<qulonglong>(container_.winId()));
        container_.show();
    }
    ~WindowTest() override { std::filesystem::current_path(previousFolder_); }

    // A click on the tree node with this key (expanding its parents so it can be seen).
    static void clickNode(QTreeWidget* tree, const std::string& key) {
        QTreeWidgetItem* item = findNode(tree, key);
        ASSERT_NE(item, nullptr) << key;
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    static QTreeWidgetItem* findNode(QTreeWidget* tree, const std::string& key) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString().toStdString() == key) return *it;
        return nullptr;
    }
    // A press of the toolbar button with this key.
    static void pressButton(AnalysisWindow& window, const std::string& key) {
        QAction* action = window.button(key);
        ASSERT_NE(action, nullptr) << key;
        QTest::mouseClick(window.toolbar()->widgetForAction(action), Qt::LeftButton);
    }
    // The tree as "key|text" lines, depth first.
    static std::vector<std::string> treeLines(QTreeWidget* tree) {
        std::vector<std::string> lines;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            lines.push_back((*it)->data(0, Qt::UserRole).toString().toStdString() + "|" +
                            (*it)->text(0).toStdString());
        return lines;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // A report file as the pane shows it: an empty first line, then its lines.
    static std::string paneOf(const std::string& report) {
        std::string lines = report;
        for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
            lines.replace(at, 2, "\n");
        return "\n" + lines;
    }

    ScratchDir dir_;
    RecordingUi ui_;
    ScopedServices services_;
    std::filesystem::path previousFolder_;
    QWidget container_;
    KERVANO_DATA data_;
};

}  // namespace kervano::test_support
