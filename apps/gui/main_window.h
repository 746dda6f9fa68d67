#pragma once
// The host's main window: it holds the one data object, loads data files into it, and opens each
// analysis plug-in in a tab of its own, started on the data as they are then.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "global/global.h"
#include "exchange/session_file.h"
#include "global/ui/plugin_entry.h"
#include "guide_window.h"

class QAction;
class QLabel;
class QPushButton;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QToolBar;

namespace kervano::gui {

class PluginCatalogue;
class QtUi;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // ui: the services installed for the whole program, whose busy state and progress the window
    // shows. The catalogue must outlive the window.
    MainWindow(QtUi& ui, PluginCatalogue& plugins, QWidget* parent = nullptr);
    ~MainWindow() override;

    KERVANO_DATA& data() { return data_; }

    // While a command runs (QtUi::commandRunning) these do nothing.
    // Loads each file into dataset 0; a file that does not load says why in the loader's own box.
    // Kervano points and phenotypes files are loaded as they are; any other file (TPS, NTS,
    // Morphologika, CSV, a Kervano file with LF line ends) goes through the importer, whose
    // grouping rules the import dialog asks for, all such files of one call together.
    void openFiles(const QStringList& paths);
    // File > Close Data: the analyses closed and the data emptied, as at start.
    void closeData();
    // File > Export: the landmark data as TPS, the phenotype data as CSV, as the batch writes them.
    void exportTps();
    void exportCsv();
    // File > Save Session: the files opened (with the importer's rules of those imported), the
    // settings and the reports written, in one file that File > Open restores.
    void saveSession();
    QAction* saveSessionAction() const { return saveSessionAction_; }
    // Opens the analysis of a component in a fresh tab, closing its earlier tab first; false when
    // it is unknown, a command is running, or its Start failed (the failure is shown in a box).
    bool openAnalysis(const QString& component);
    void closeAnalysis(const QString& component);

    // The running entry of a component's tab, its container, or nullptr.
    PluginEntry* analysisEntry(const QString& component) const;
    QWidget* analysisContainer(const QString& component) const;

    QTabWidget* analysisTabs() const { return tabs_; }
    QAction* openAction() const { return openAction_; }
    QAction* quitAction() const { return quitAction_; }
    QMenu* recentMenu() const { return recentMenu_; }
    // The Analyses menu's action of a component, or nullptr.
    QAction* analysisAction(const QString& component) const;
    QLabel* dataLabel() const { return dataLabel_; }
    // The Commands menu: the commands of the analysis shown, each with its shortcut.
    QMenu* commandsMenu() const { return commandsMenu_; }
    // Cancel in the status bar, shown while a command runs.
    QPushButton* cancelButton() const { return cancelButton_; }

    // What the data object holds, as the status bar says it.
    QString dataSummary() const;
    // Newest first, at most kRecentFiles.
    QStringList recentFiles() const;
    // The plug-ins found and the files refused, with their reasons (Help > Plug-ins).
    QString pluginsText() const;

    // Help > User's Guide: the guide shipped with the installation (userGuideFile()), shown in a
    // window of its own; a box says where it was looked for when it is not there.
    QAction* guideAction() const { return guideAction_; }
    QString guideFile() const { return guideFile_; }
    void setGuideFile(const QString& file) { guideFile_ = file; }
    void showGuide();
    GuideWindow* guideWindow() const { return guide_; }

    static constexpr int kRecentFiles = 8;
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 800;

    QMenu* exportMenu() const { return exportMenu_; }
    QAction* closeDataAction() const { return closeDataAction_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct OpenAnalysis {
        QString component;
        QWidget* container = nullptr;
        std::unique_ptr<PluginEntry> entry;
    };

    void createActions();
    void createCentre();
    void chooseFiles();
    void rememberFile(const QString& path);
    void rebuildRecentMenu();
    void clearRecentFiles();
    void setBusy(bool busy);
    void refreshSummary();
    void showProgress(const QString& text, bool finished);
    void rebuildCommandsMenu();
    void rebuildExportMenu();
    void importFiles(const QStringList& paths, const std::optional<exchange::ImportOptions>& rules = std::nullopt);
    void restoreSession(const QString& path);
    // Loads one data file, named shownAs, from readFrom; true when it loaded. The notes of the data
    // follow: the table of missing landmarks beside readFrom read back (imported: readFrom is the
    // importer's points file, not the user's).
    bool loadFile(const QString& path, const QString& shownAs, const std::string& readFrom, bool imported = false);
    // Keeps a curves table opened with the data, for the slide of their semilandmarks; true when
    // it was one (a refused table says why in a box).
    bool openCurvesTable(const QString& path);
    void closeTab(int index);
    void removeAnalysis(std::size_t index);
    void showAbout();
    void showPlugins();
    void restoreWindow();
    void saveWindow() const;
    std::optional<std::size_t> indexOf(const QString& component) const;

    // The data object outlives the entries, which hold on to it.
    KERVANO_DATA data_;
    QtUi& ui_;
    PluginCatalogue& plugins_;
    std::vector<OpenAnalysis> open_;

    // What the last files loaded were, to tell loaded phenotypes from calculated ones.
    QString pointsFile_;
    QString phenotypesFile_;
    std::optional<T_MetaPhenoPop> loadedPhenotypes_;

    QMenu* fileMenu_ = nullptr;
    QMenu* analysesMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* commandsMenu_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QString importRefusal_;  // why the importer refused the files of the last open
    QString loadNote_;       // what the files of the last open brought beside their data
    // What became of the missing landmarks of the landmark data, from the tables beside the points
    // files loaded: the line the landmark notes start with.
    missing::Summary landmarksMissing_;
    QAction* closeDataAction_ = nullptr;
    QAction* saveSessionAction_ = nullptr;
    std::vector<exchange::SessionFile> sessionFiles_;  // opened since the data were last closed
    QPushButton* cancelButton_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* guideAction_ = nullptr;
    QString guideFile_;
    QPointer<GuideWindow> guide_;
    std::vector<QAction*> analysisActions_;
    QStackedWidget* centre_ = nullptr;
    QLabel* welcome_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* dataLabel_ = nullptr;
};

}  // namespace kervano::gui
