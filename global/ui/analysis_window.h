#pragma once
// What both plug-in windows are made of: a frame of actions on the left (the toolbar and any
// options), the dataset tree in the middle and on the right the grey results pane, the first of
// the result tabs, side by side in a splitter the user can drag (remembered between sessions),
// filling the container and resizing with it. A window fills its tree once, remembers the node
// last clicked, runs one command at a time and shows the report a command names.
//
// A command is one row (its button, menu item and shortcut) and one function: addCommand. The
// host lists the commands of the window shown in its own menu (commands()), so every analysis can
// be run from the keyboard.
#include <QKeySequence>
#include <QList>
#include <QWidget>
#include <functional>
#include <string>

#include "global/global.h"
#include "tree_pictures.h"

class QAction;
class QGroupBox;
class QSplitter;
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
    const char* menuText;   // the item in the host's menu, with its access key
    QKeySequence shortcut;  // while the window is shown
};

class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    // The controls take their names: toolbarName for the toolbar, paneName for the results pane,
    // which sits in a frame of its own when paneFrameName is given. boxTitle titles the boxes the
    // window shows (the component's default title).
    AnalysisWindow(const char* toolbarName, const char* paneName, const char* paneFrameName, std::string boxTitle);
    ~AnalysisWindow() override;

    // A command: its button on the toolbar, its menu item and shortcut, and what it runs.
    QAction* addCommand(const ToolbarButton& button, std::function<void()> run);
    // The commands, in toolbar order, for the host's menu.
    QList<QAction*> commands() const;
    // What the window writes on its own, for the host's File > Export menu.
    virtual QList<QAction*> exports() const { return {}; }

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
    // Says how a run ended: a failure the analysis has not explained, in the words of the batch,
    // in a box titled boxTitle (the status bar says it too); extras names the files written
    // beside the report, for a warning when they alone are missing.
    void reportRun(const QString& command, const RunStatus& status, const std::string& path,
                   const std::string& extras = {});

    QSplitter* splitter() const { return splitter_; }
    const std::string& boxTitle() const { return boxTitle_; }

protected:
    // The tree of this window's datasets.
    virtual DatasetTree buildTree() = 0;
    // The frame on the left, for options below the toolbar.
    QVBoxLayout* actionsLayout() const { return actionsLayout_; }
    // A result tab after the report.
    void addResultsPage(QWidget* page, const QString& title);

    std::string mstrSelectedKey;

    void showEvent(QShowEvent* event) override;

private:
    void nodeClicked(QTreeWidgetItem* item);
    class BoxCount;
    void buttonPressed(const std::function<void()>& run);
    QString splitterKey() const;

    QGroupBox* fraDataAnalysis;
    QToolBar* toolbar_;
    QVBoxLayout* actionsLayout_;
    QTreeWidget* ctlTreeview;
    QPlainTextEdit* txtRes;
    QTabWidget* results_;
    QSplitter* splitter_;
    std::string boxTitle_;
    bool running_ = false;
    bool restored_ = false;
    const BoxCount* counting_ = nullptr;  // the boxes of the command under way
};

// Twips (1/1440 inch) as pixels at the screen's 96 dots per inch.
constexpr int twips(int t) { return t / 15; }

}  // namespace kervano
