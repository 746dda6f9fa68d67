#pragma once
// What both plug-in windows are made of: a frame of actions on the left (the toolbar and any
// options), the dataset tree in the middle and on the right the grey results pane, the first of
// the result tabs, laid out to fill the container and resize with it. A window fills its tree
// once, remembers the node last clicked, runs one toolbar command at a time and shows the report
// a command names.
#include <QWidget>
#include <functional>
#include <string>

#include "global/global.h"
#include "tree_pictures.h"

class QAction;
class QGroupBox;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace kervano {

struct ToolbarButton {
    const char* key;
    const char* caption;  // a doubled ampersand shows one "&"
    const char* toolTip;
    const char* description;
    CommandPicture picture;
};

class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    // The controls take their names: toolbarName for the toolbar, paneName for the results pane,
    // which sits in a frame of its own when paneFrameName is given.
    AnalysisWindow(const char* toolbarName, const std::vector<ToolbarButton>& buttons, const char* paneName,
                   const char* paneFrameName = nullptr);

    // blnLoadDatasets: adds the nodes of the tree and selects the one the tree names; true when a
    // dataset was selected. Failures of the tree reach the caller.
    bool blnLoadDatasets();

    const std::string& selectedKey() const { return mstrSelectedKey; }
    QTreeWidget* tree() const { return ctlTreeview; }
    QPlainTextEdit* pane() const { return txtRes; }
    // The result tabs: "Report" (the pane), then those the window adds.
    QTabWidget* resultsTabs() const { return results_; }
    QToolBar* toolbar() const { return toolbar_; }
    QAction* button(const std::string& key) const;

    // Shows a report file in the pane: an empty first line, then every line of the file; the pane
    // keeps its text when the file cannot be opened.
    void ShowResultsFile(const std::string& path);
    // Shows pane text made by a command (CR LF line ends).
    void showPaneText(const std::string& text);

protected:
    // The tree of this window's datasets.
    virtual DatasetTree buildTree() = 0;
    // Runs the command of a toolbar button.
    virtual void runCommand(const std::string& key) = 0;
    // The frame on the left, for options below the toolbar.
    QVBoxLayout* actionsLayout() const { return actionsLayout_; }
    // A result tab after the report.
    void addResultsPage(QWidget* page, const QString& title);

    std::string mstrSelectedKey;

private:
    void nodeClicked(QTreeWidgetItem* item);
    void buttonPressed(const std::string& key);

    QGroupBox* fraDataAnalysis;
    QToolBar* toolbar_;
    QVBoxLayout* actionsLayout_;
    QTreeWidget* ctlTreeview;
    QPlainTextEdit* txtRes;
    QTabWidget* results_;
    bool running_ = false;
};

// Twips (1/1440 inch) as pixels at the screen's 96 dots per inch.
constexpr int twips(int t) { return t / 15; }

}  // namespace kervano
