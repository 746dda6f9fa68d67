/*
 * Holds the loaded data and the open analyses and ties menus, tabs and status bar to them. Paths
 * from the dialog, a drop, the recent list or the command line all go to openFiles, which sorts
 * them into sessions, curves tables, files of the data library and files for the importer; the
 * last two end in loadFile, which updates the data, its notes and the summary. An analysis is a
 * plug-in entry in a tab's container, made by openAnalysis and taken down by removeAnalysis.
 * Commands run on this thread, so the entry points turn back while one is running.
 */
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVariant>

#include "exchange/exchange.h"
#include "import_dialog.h"
#include "plugin_catalogue.h"
#include "qt_ui.h"

namespace kervano::gui {
namespace {

// The names under which the settings are stored. Changing one makes the window forget what was
// saved under the old name; changing the last two loses the user's size and toolbar layout.
const char* const kRecentKey = "recentFiles";
const char* const kFolderKey = "lastFolder";
const char* const kGeometryKey = "window/geometry";
const char* const kStateKey = "window/state";
// How long the message of a finished computation stays; one still under way stays until it is
// replaced.
constexpr int kFinishedMessageMs = 4000;

// A new object for each use. QSettings objects for the same program share their values within the
// process, so what one has written the next one reads at once.
QSettings settings() { return QSettings(QStringLiteral("Kervano"), QStringLiteral("kervano-gui")); }

// 1 gives "1 specimen"; 0 and 2 give "0 specimens" and "2 specimens".
QString counted(long long n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Gives text such as "12 specimens, 2 populations, 3 families, 18 landmarks (wings.txt)", or
// nothing when there are no specimens, so that the caller can leave the part out.
QString pointsSummary(const T_MetaPopulation& dataset, const QString& file) {
    long long specimens = 0;
    long long families = 0;
    std::optional<std::size_t> landmarks;
    for (const T_Population& population : dataset.Population) {
        families += static_cast<long long>(population.Family.size());
        for (const T_Family& family : population.Family) {
            specimens += static_cast<long long>(family.Individual.size());
            // The landmark number is that of the first individual met, which may sit in a later
            // family when the first ones are empty.
            if (!landmarks && !family.Individual.empty()) landmarks = family.Individual.front().Points.size();
        }
    }
    if (specimens == 0) return {};
    QString text = QStringLiteral("%1, %2, %3")
                       .arg(counted(specimens, "specimen", "specimens"),
                            counted(static_cast<long long>(dataset.Population.size()), "population", "populations"),
                            counted(families, "family", "families"));
    if (landmarks) text += QStringLiteral(", ") + counted(static_cast<long long>(*landmarks), "landmark", "landmarks");
    if (!file.isEmpty()) text += QStringLiteral(" (%1)").arg(file);
    return text;
}

// "shape scores" for the scores of a shape analysis; phenotypes name the file they were loaded
// from, or say they were calculated when the data object holds others than those loaded.
QString phenotypesSummary(const T_MetaPhenoPop& dataset, const std::optional<T_MetaPhenoPop>& loaded,
                          const QString& file) {
    long long individuals = 0;
    std::optional<std::size_t> values;
    for (const T_PhenoPop& population : dataset.PhenoPop)
        for (const T_PhenoFam& family : population.PhenoFam) {
            individuals += static_cast<long long>(family.PhenoIndiv.size());
            // As with the landmarks, the first individual found stands for the number of values of
            // all.
            if (!values && !family.PhenoIndiv.empty()) values = family.PhenoIndiv.front().Phenotypes.size();
        }
    if (individuals == 0) return {};
    const bool scores = dataset.Tipo == kScoreDatasetType;
    QString text = QStringLiteral("%1: %2").arg(scores ? QStringLiteral("shape scores") : QStringLiteral("phenotypes"),
                                                counted(individuals, "individual", "individuals"));
    if (values)
        text += QStringLiteral(", ") + counted(static_cast<long long>(*values), scores ? "score" : "value",
                                                scores ? "scores" : "values");
    if (!scores) {
        // The data are compared by value with the copy kept at loading. An analysis that replaces
        // them therefore changes the summary without having to tell the window.
        const bool fromFile = loaded && *loaded == dataset && !file.isEmpty();
        text += QStringLiteral(" (%1)").arg(fromFile ? file : QStringLiteral("calculated"));
    }
    return text;
}

// The data summary of the status bar, cut with an ellipsis where it has less room than its text
// (the whole text in its tool tip).
class SummaryLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Without this the label would ask for the width of its whole text and keep the window from
    // getting narrower; the height is still the label's own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Paints the text itself, because QLabel would cut it off without an ellipsis. The text
    // property stays whole, which is what the tool tip is set from.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignRight | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// Returns a copy and not a pointer: loadFile compares the dataset from before a load with the one
// after it, and the store changes in between.
template <class T>
std::optional<T> firstOf(const std::vector<T>& datasets) {
    if (datasets.empty()) return std::nullopt;
    return datasets.front();
}

}  // namespace

MainWindow::MainWindow(QtUi& ui, PluginCatalogue& plugins, QWidget* parent)
    : QMainWindow(parent), ui_(ui), plugins_(plugins), guideFile_(QString::fromStdString(userGuideFile())) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("Kervano"));
    setAcceptDrops(true);  // files dropped on the window are opened
    // The centre comes first, because createActions builds the commands menu, which asks the tabs
    // and the stacked widget what is shown.
    createCentre();
    createActions();

    dataLabel_ = new SummaryLabel(this);
    dataLabel_->setObjectName(QStringLiteral("dataSummary"));
    statusBar()->addPermanentWidget(dataLabel_);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cmdCancel"));
    cancelButton_->setToolTip(tr("Stop the computation under way and leave everything as it was (Esc)"));
    cancelButton_->setVisible(false);
    statusBar()->addPermanentWidget(cancelButton_);
    connect(cancelButton_, &QPushButton::clicked, &ui_, &QtUi::requestCancel);
    ui_.setCancelButton(cancelButton_);
    // A passing message, replaced by the next one; the list itself stays available in the Help
    // menu.
    if (!plugins_.refused().empty())
        statusBar()->showMessage(tr("%1 in the plug-in folder refused: see Help > Plug-ins")
                                     .arg(counted(static_cast<long long>(plugins_.refused().size()), "file", "files")));

    connect(&ui_, &QtUi::busyChanged, this, &MainWindow::setBusy);
    connect(&ui_, &QtUi::progressReported, this, &MainWindow::showProgress);
    connect(&ui_, &QtUi::statusReported, this, [this](const QString& text) { statusBar()->showMessage(text); });
    // The summary gives way to a message and takes the room back when the message goes.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this] { fitSummary(); });
    // Connected once the label and the menus exist, since both calls write to them.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        refreshSummary();
        rebuildCommandsMenu();
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);

    rebuildRecentMenu();
    // Comes after createActions: restoreState finds a toolbar by its object name, so the toolbar
    // has to exist by then.
    restoreWindow();
    // Brings the controls in line with the services' present state, which also hides the Cancel
    // button when nothing is running.
    setBusy(ui_.busy());
    refreshSummary();
}

// Done in the body, while the tabs and menus that removeAnalysis uses are still there; Qt deletes
// the child widgets later. Going from the last entry to the first moves no other entry.
MainWindow::~MainWindow() {
    // Each entry unloads its window before the container it lives in goes.
    while (!open_.empty()) removeAnalysis(open_.size() - 1);
}

// Two pages share the centre: the welcome text and the tabs. openAnalysis switches to the tabs,
// and removeAnalysis goes back to the welcome text when the last tab is gone.
void MainWindow::createCentre() {
    centre_ = new QStackedWidget(this);
    welcome_ = new QLabel(centre_);
    QLabel* welcome = welcome_;
    welcome->setObjectName(QStringLiteral("welcome"));
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setWordWrap(true);
    welcome->setTextFormat(Qt::RichText);
    QString text = tr("<h2>Kervano</h2><p>Open landmark and phenotype files with <b>File &gt; Open...</b>,<br>"
                      "then choose an analysis from the <b>Analyses</b> menu or the toolbar.</p>");
    // The folder is escaped because the label reads its text as HTML; a "<" in a path would
    // otherwise be taken for a tag.
    if (plugins_.plugins().empty())
        text += tr("<p>No analyses were found in %1.</p>").arg(plugins_.folder().toHtmlEscaped());
    welcome->setText(text);
    tabs_ = new QTabWidget(centre_);
    tabs_->setObjectName(QStringLiteral("analyses"));
    tabs_->setTabsClosable(true);
    tabs_->setDocumentMode(true);
    centre_->addWidget(welcome_);
    centre_->addWidget(tabs_);
    setCentralWidget(centre_);
}

// Builds the menus and the toolbar once. The recent, export and commands menus are filled again
// later, as their content depends on files, data and the tab shown.
void MainWindow::createActions() {
    fileMenu_ = menuBar()->addMenu(tr("&File"));
    openAction_ = fileMenu_->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open..."));
    openAction_->setObjectName(QStringLiteral("actionOpen"));
    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openAction_->setStatusTip(tr("Load landmark or phenotype files"));
    connect(openAction_, &QAction::triggered, this, &MainWindow::chooseFiles);
    recentMenu_ = fileMenu_->addMenu(tr("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("menuRecent"));
    // Built again on opening, so that files deleted or restored since the last time are greyed or
    // enabled correctly.
    connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    exportMenu_ = fileMenu_->addMenu(tr("&Export"));
    exportMenu_->setObjectName(QStringLiteral("menuExport"));
    // Data and open analyses change in many places; building the menu as it opens saves each of
    // them from having to update it.
    connect(exportMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildExportMenu);
    rebuildExportMenu();
    saveSessionAction_ = fileMenu_->addAction(tr("&Save Session..."));
    saveSessionAction_->setObjectName(QStringLiteral("actionSaveSession"));
    saveSessionAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveSessionAction_->setStatusTip(tr("Keep the files opened, the settings and the reports in one file"));
    connect(saveSessionAction_, &QAction::triggered, this, &MainWindow::saveSession);
    closeDataAction_ = fileMenu_->addAction(tr("&Close Data"));
    closeDataAction_->setObjectName(QStringLiteral("actionCloseData"));
    closeDataAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    closeDataAction_->setStatusTip(tr("Close the analyses and empty the data, to start afresh"));
    connect(closeDataAction_, &QAction::triggered, this, &MainWindow::closeData);
    fileMenu_->addSeparator();
    quitAction_ = fileMenu_->addAction(tr("&Quit"));
    quitAction_->setObjectName(QStringLiteral("actionQuit"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit goes through close() and so through closeEvent, which saves the layout and refuses
    // while a command is running.
    connect(quitAction_, &QAction::triggered, this, &QWidget::close);

    toolbar_ = addToolBar(tr("Analyses"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->addAction(openAction_);
    toolbar_->addSeparator();

    analysesMenu_ = menuBar()->addMenu(tr("&Analyses"));
    int number = 0;
    for (const PluginFile& plugin : plugins_.plugins()) {
        QAction* action = analysesMenu_->addAction(plugin.title);
        // The object name is the plug-in's component, the key by which analysisAction finds the
        // action again.
        action->setObjectName(plugin.component);
        action->setStatusTip(tr("Open %1 on the data loaded").arg(plugin.title));
        // The first nine get Ctrl+1 to Ctrl+9, as the digit keys follow Key_0 in order; a tenth
        // plug-in is listed without a shortcut.
        if (++number <= 9) action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number)));
        // Copied so that the lambda holds its own component name instead of a reference into the
        // loop.
        const QString component = plugin.component;
        connect(action, &QAction::triggered, this, [this, component] { openAnalysis(component); });
        toolbar_->addAction(action);
        analysisActions_.push_back(action);
    }
    if (analysisActions_.empty()) analysesMenu_->addAction(tr("No analyses found"))->setEnabled(false);

    commandsMenu_ = menuBar()->addMenu(tr("&Commands"));
    commandsMenu_->setObjectName(QStringLiteral("menuCommands"));
    rebuildCommandsMenu();

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    guideAction_ = help->addAction(tr("&User's Guide"));
    guideAction_->setObjectName(QStringLiteral("actionGuide"));
    guideAction_->setShortcut(QKeySequence::HelpContents);
    guideAction_->setStatusTip(tr("What every report field means, the methods and a tutorial"));
    connect(guideAction_, &QAction::triggered, this, &MainWindow::showGuide);
    connect(help->addAction(tr("&About Kervano")), &QAction::triggered, this, &MainWindow::showAbout);
    connect(help->addAction(tr("&Plug-ins")), &QAction::triggered, this, &MainWindow::showPlugins);
}

// The action made for the component in createActions, or null when no plug-in of that name was
// found.
QAction* MainWindow::analysisAction(const QString& component) const {
    for (QAction* action : analysisActions_)
        if (action->objectName() == component) return action;
    return nullptr;
}

// Fills the menu with the commands of the analysis in the current tab. It has to run again
// whenever the tab changes or an analysis comes or goes.
void MainWindow::rebuildCommandsMenu() {
    commandsMenu_->clear();
    // Stays null on the welcome page, and for a tab whose entry has not been made yet; the menu
    // then gets its single greyed line.
    PluginEntry* shown = nullptr;
    for (const OpenAnalysis& open : open_)
        if (open.container == tabs_->currentWidget() && centre_->currentWidget() == tabs_) shown = open.entry.get();
    const QList<QAction*> commands = shown ? shown->commands() : QList<QAction*>();
    for (QAction* command : commands) {
        // The item triggers the window's own action, whose shortcut works while the window is
        // shown; the menu names the shortcut beside the item.
        QString text = command->property("menuText").toString();
        if (text.isEmpty()) text = command->text();
        // Qt shows what follows the tab character in the shortcut column. As a real shortcut of
        // this item, the key would belong to two actions, and Qt runs neither when a key is
        // ambiguous.
        if (!command->shortcut().isEmpty()) text += QLatin1Char('\t') + command->shortcut().toString(QKeySequence::NativeText);
        QAction* item = commandsMenu_->addAction(command->icon(), text);
        // The prefix keeps the item's name apart from that of the command it triggers.
        item->setObjectName(QStringLiteral("menu_") + command->objectName());
        item->setStatusTip(command->statusTip());
        item->setEnabled(command->isEnabled() && !ui_.commandRunning());
        connect(item, &QAction::triggered, command, &QAction::trigger);
    }
    if (commands.isEmpty()) commandsMenu_->addAction(tr("Open an analysis to see its commands"))->setEnabled(false);
}

// Starts in the folder used last, or in the bundled samples when that one is unset or gone, or in
// the home folder when there are no samples either.
void MainWindow::chooseFiles() {
    if (ui_.commandRunning()) return;
    QSettings s = settings();
    QString folder = s.value(QLatin1String(kFolderKey)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QString samples = QString::fromStdString(bundledDataFolder());
        folder = QFileInfo(samples).isDir() ? samples : QDir::homePath();
    }
    QFileDialog dialog(this, tr("Open data files"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(
        {tr("Data files and sessions (*.txt *.dat *.tps *.nts *.csv *.tsv *.kervano-session)"), tr("All files (*)")});
    roomForColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    // Stored once files have been chosen; a cancelled dialog leaves the remembered folder as it
    // was.
    s.setValue(QLatin1String(kFolderKey), dialog.directory().absolutePath());
    openFiles(dialog.selectedFiles());
}

// Takes each path through the tests in turn: session, curves table, data library. What none of
// them knows is collected and imported together after the loop, so several such files share one
// dialog and one set of rules.
void MainWindow::openFiles(const QStringList& paths) {
    if (ui_.commandRunning()) return;
    QStringList others;
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const std::string name = QFile::encodeName(absolute).toStdString();
        // Only a regular file is probed: opening a FIFO would wait for a writer.
        QFile probe(absolute);
        // The first 64 bytes decide, so a large data file is not read whole just to be told apart.
        if (QFileInfo(absolute).isFile() && probe.open(QIODevice::ReadOnly) &&
            exchange::isSessionText(probe.read(64).toStdString())) {
            probe.close();
            // A session that reads well empties the data first: files loaded earlier in this call
            // go with it, while later paths are added to the session's data.
            restoreSession(absolute);
            continue;
        }
        // True also for a curves table that was refused with a message, so such a file is not
        // tried again as data.
        if (openCurvesTable(absolute)) continue;
        const i16 kind = GetDataFileType(name);
        // A file the data library does not know is the importer's, unless it cannot be read at
        // all: then the library says so as it does for any file it refuses.
        if (kind == filekind::Unknown && QFileInfo(absolute).isFile() && QFileInfo(absolute).isReadable())
            others << absolute;
        else if (loadFile(absolute, absolute, name))
            sessionFiles_.push_back({name, false, {}});
    }
    // Emptied just before the import, so that a reason found afterwards belongs to these files.
    importRefusal_.clear();
    if (!others.isEmpty()) importFiles(others);
    // Removes the "Loading..." message. Of the two below, each replaces the one before it, so a
    // refusal wins over a note.
    statusBar()->clearMessage();
    if (!loadNote_.isEmpty()) statusBar()->showMessage(loadNote_);
    if (!importRefusal_.isEmpty()) statusBar()->showMessage(importRefusal_);
    loadNote_.clear();
    refreshSummary();
}

// The result says whether the file is a curves table, not whether it was accepted: true ends its
// handling, false leaves it to the other readers.
bool MainWindow::openCurvesTable(const QString& path) {
    QFile file(path);
    // peek leaves the position where it was, so the read below still starts at the first byte.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
        !semilandmarks::isCurvesTable(file.peek(256).toStdString()))
        return false;
    const std::string name = QFile::encodeName(path).toStdString();
    // One byte beyond the bound is enough for the reader to refuse a larger file.
    const QByteArray bytes = file.read(static_cast<qint64>(semilandmarks::kMaxCurvesFileBytes) + 1);
    try {
        // Reads the table before the notes are touched; one that is refused leaves the earlier
        // curves in place.
        const semilandmarks::CurvesTable table = semilandmarks::readCurvesTable(bytes.toStdString(), name);
        FrontEndNotes& notes = data_.notes();
        notes.curvesName = name;
        notes.curvesText = bytes.toStdString();
        loadNote_ = tr("%1: the curves table of the landmarks, %2 semilandmarks; tick Slide semilandmarks in the "
                       "morphometry window to slide them")
                        .arg(fileNameOf(path))
                        .arg(table.rows.size());
        rememberFile(path);
    } catch (const semilandmarks::SemilandmarkError& e) {
        ui().messageBox(e.what(), style::Critical, kDataTitle);
    }
    return true;
}

// Loads one file through the data library and works out what it changed by comparing the data
// before and after. path goes to the recent list, shownAs is the name the user sees and readFrom
// is the file really read; they differ for an import, where readFrom is a temporary file. True
// means that points or phenotypes were read, even when a warning was shown.
bool MainWindow::loadFile(const QString& path, const QString& shownAs, const std::string& readFrom, bool imported) {
    const auto pointsBefore = firstOf(data_.store().MetaPopulation);
    const auto phenotypesBefore = firstOf(data_.store().MetaPhenoPop);
    // The landmark census and the unmatched keys are taken beforehand, so that the warnings at the
    // end concern what this file brought.
    const LandmarkCensus landmarksBefore = landmarkCensus(data_.store());
    const std::vector<std::string> unmatchedBefore = phenotypeKeysWithoutLandmarks(data_.store());
    statusBar()->showMessage(tr("Loading %1...").arg(fileNameOf(shownAs)));
    i16 kind = filekind::Unknown;
    ui_.setMousePointer(pointer::Hourglass);
    {
        // The block ends the reader's life as soon as the load is over, before the notes are
        // worked out.
        std::optional<TextReader> in;
        // A file that cannot be opened is not reported here; it is handed on as a null reader, and
        // kind starts as Unknown.
        try {
            in.emplace(readFrom);
        } catch (const RuntimeError&) {
        }
        data_.LoadDataStream(in ? &*in : nullptr, QFile::encodeName(shownAs).toStdString(), kind, true);
    }
    ui_.setMousePointer(pointer::Default);
    // A file is loaded whole or not at all: what changed came from it.
    if (firstOf(data_.store().MetaPopulation) != pointsBefore) pointsFile_ = fileNameOf(shownAs);
    const auto phenotypesAfter = firstOf(data_.store().MetaPhenoPop);
    // The copy kept here is what the status bar later compares the data with, to tell loaded
    // phenotypes from calculated ones.
    if (phenotypesAfter != phenotypesBefore) {
        loadedPhenotypes_ = phenotypesAfter;
        phenotypesFile_ = fileNameOf(shownAs);
    }
    const bool loaded = kind == filekind::Points || kind == filekind::Phenotypes;
    // The user's own path is remembered, so the temporary file of an import does not get into the
    // recent list.
    if (loaded) rememberFile(path);
    // The notes of the data, as the batch's open keeps them: data read from a file are no longer
    // those the notes were about; what became of missing landmarks stays true of its specimens.
    FrontEndNotes& notes = data_.notes();
    if (kind == filekind::Points || landmarkCensus(data_.store()) != landmarksBefore) notes.landmarks = {};
    if (kind == filekind::Points) {
        // An import's converted file is left out, because its folder is deleted when importFiles
        // returns.
        if (!imported) notes.pointsFiles.push_back(readFrom);
        try {
            // The table of missing landmarks is checked against the points of either dimension.
            const LandmarkDataset* space = data_.LandmarkDimension("0") == 3 ? data_.SpaceDatasetView("0") : nullptr;
            // At most one of the two pointers is set: the 3D view when the landmarks have three
            // coordinates, otherwise the plane one. With neither there is nothing to check the
            // record against, and none is read.
            const T_MetaPopulation* dataset = space ? nullptr : data_.DatasetView("0");
            const auto record = space     ? exchange::readMissingRecord(readFrom, *space)
                                : dataset ? exchange::readMissingRecord(readFrom, *dataset)
                                          : std::nullopt;
            if (record && !record->summary.empty()) {
                // The tallies add up over all points files loaded since the data were last closed,
                // so the note covers the whole dataset and not just the newest file.
                for (const missing::Tally& t : record->summary.tallies)
                    landmarksMissing_.add(t.method, t.landmarks, t.specimens);
                notes.estimated.insert(notes.estimated.end(), record->estimated.begin(), record->estimated.end());
                loadNote_ = fileNameOf(shownAs) + QStringLiteral(": ") +
                            QString::fromStdString(missing::headerLine(record->summary));
            }
        } catch (const exchange::ExchangeError& e) {
            // The data are loaded by now and stay; what is lost is the note about estimated
            // landmarks, and the user is told so.
            ui().messageBox("WARNING: " + std::string(e.what()) + "; the reports will not say which landmarks were "
                            "estimated",
                            style::Exclamation, kDataTitle);
        }
    }
    // The landmark notes may have been emptied above, so the collected tallies are written into
    // them again after each load.
    missing::noteMissing(notes.landmarks, landmarksMissing_);
    if (kind == filekind::Phenotypes || phenotypesAfter != phenotypesBefore)
        notes.phenotypes = missing::notesKeptOnMerge(notes.phenotypes);
    // Landmarks of one individual in two points files are a mistake the reader does not see.
    const std::string name = QFile::encodeName(fileNameOf(shownAs)).toStdString();
    // Compares the two censuses for an individual that was there before and has gained landmarks.
    // If 1.1.1 had 10 and now has 20, both files carried that key, and it is named in the warning.
    if (kind == filekind::Points)
        if (const std::string key = firstGrownIndividual(landmarksBefore, landmarkCensus(data_.store())); !key.empty())
            ui().messageBox("WARNING: " + sharedKeyWarning(name, key), style::Exclamation, kDataTitle);
    // Phenotypes of specimens the landmark data do not have, said once for each new state.
    if (const auto left = phenotypeKeysWithoutLandmarks(data_.store()); !left.empty() && left != unmatchedBefore)
        ui().messageBox("WARNING: " + unmatchedKeysWarning(name, left), style::Exclamation, kDataTitle);
    return loaded;
}

// Works in three stages: read all inputs, try them without rules, then let the dialog settle the
// rules and load the result as an ordinary points file. A failure at any stage returns with the
// data as they were. rules is what a restored session kept; without it the dialog opens with the
// defaults.
void MainWindow::importFiles(const QStringList& paths, const std::optional<exchange::ImportOptions>& rules) {
    std::vector<exchange::Input> inputs;
    for (const QString& path : paths) {
        const std::string name = QFile::encodeName(path).toStdString();
        try {
            inputs.push_back({name, exchange::readImportInput(name)});  // within the import's bounds
        } catch (const exchange::ExchangeError& e) {
            // One unreadable file gives up the whole import, since the files are meant to form one
            // dataset.
            ui().messageBox(e.what(), style::Critical, "Import");
            return;
        }
    }
    // Files the importer cannot read even without rules are not data it knows: it says why, and
    // no dialog asks for rules that could not help. Missing landmarks are the dialog's to settle.
    try {
        // The result of this trial is thrown away; what counts is whether it throws.
        exchange::ImportOptions probe;
        probe.estimate = missing::Method::Drop;
        exchange::importInputs(inputs, probe);
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox("Incorrect file or format not supported by KERVANO.", style::Critical, kDataTitle);
        // The box gives the general message; openFiles puts this precise reason in the status bar
        // once the import has returned.
        importRefusal_ = QString::fromStdString(e.what());  // the status bar says why
        return;
    }
    // The inputs move into the dialog, so the vector here must not be used after this line.
    ImportDialog dialog(std::move(inputs), this, rules.value_or(exchange::ImportOptions{}));
    if (dialog.exec() != QDialog::Accepted || !dialog.imported()) return;
    // Kept for the session file, so that restoring it opens the dialog with the same choices.
    const exchange::ImportOptions chosen = dialog.options();
    // The importer's files in a folder of their own, only the user's to read: the points file,
    // loaded as the data library loads any, named after the user's file, and the table of missing
    // landmarks beside it, read back as the batch's open reads it.
    const exchange::Imported& imported = *dialog.imported();
    // The folder and its files are deleted when this function returns; loadFile has to read both
    // the points and the missing-landmark table before that.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kervano-import-XXXXXX"));
    const std::string converted = QFile::encodeName(folder.filePath(QStringLiteral("import.txt"))).toStdString();
    try {
        // A folder that could not be made is thrown as an import error, so it ends in the same
        // message box as a failed write.
        if (!folder.isValid()) throw exchange::ExchangeError(folder.errorString().toStdString());
        std::vector<std::pair<std::string, std::string>> files{{converted, imported.data}};
        // The table's name is derived from the converted file's, which is how loadFile finds it
        // again from readFrom.
        if (!imported.missing.empty()) files.emplace_back(exchange::missingPath(converted), imported.missing);
        exchange::writeOutputs(files);
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox(tr("The imported data could not be kept: %1").arg(QString::fromStdString(e.what())).toStdString(),
                        style::Critical, "Import");
        return;
    }
    // Several files imported together are one dataset, shown and remembered under the first one's
    // name.
    if (!loadFile(paths.front(), paths.front(), converted, true)) return;
    // The session lists the user's own files with the rules, not the converted file, so that it
    // can be restored after the temporary folder has gone.
    for (const QString& path : paths) sessionFiles_.push_back({QFile::encodeName(path).toStdString(), true, chosen});
    // The curves table of TPS curves comes with the data.
    if (!imported.curves.empty()) {
        // Set after the load has succeeded, so a refused file does not replace the curves of the
        // data already there.
        FrontEndNotes& notes = data_.notes();
        notes.curvesName = QFile::encodeName(paths.front()).toStdString() + " (its TPS curves)";
        notes.curvesText = imported.curves;
        // A note about missing landmarks from loadFile comes first; this one appears when there is
        // none.
        if (loadNote_.isEmpty())
            loadNote_ = tr("%1: the curves of its TPS curves; tick Slide semilandmarks in the morphometry window to "
                           "slide them")
                            .arg(fileNameOf(paths.front()));
    }
}

// Writes the list of files, the stored alpha and the text of the reports saved so far. The data
// themselves are not written, so restoring reads the files again. Closing the file dialog ends it
// without a message.
void MainWindow::saveSession() {
    if (ui_.commandRunning()) return;
    const auto path = ui().saveAs("Save session", "kervano-session");
    if (!path || path->empty()) return;
    exchange::Session session;
    session.files = sessionFiles_;
    QSettings s = settings();
    // The value comes from the stored setting of the alpha dialog; when there is none, the session
    // has no alpha entry.
    const QString alpha = s.value(QStringLiteral("dialogs/frmInputALFA")).toString();
    if (!alpha.isEmpty()) session.settings.emplace_back("alpha", alpha.toStdString());
    for (const std::string& report : ui_.savedFiles()) {
        // When the session overwrites a file saved earlier, that file's old content is not taken
        // in as a report.
        if (report == *path) continue;
        // A report is read back only as a regular file: never a device, a FIFO or a pipe.
        QFile file(QString::fromStdString(report));
        // A report that has gone, cannot be opened or takes more than a quarter of the session's
        // byte limit is passed over, and the session is saved without it.
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly) ||
            file.size() > static_cast<qint64>(exchange::kMostBytes / 4))
            continue;
        exchange::SessionReport kept{report, {}};
        // Splitting "a\r\nb\n" gives "a\r", "b" and an empty piece. The carriage return is removed
        // here and the empty piece after the loop, which leaves the lines "a" and "b".
        for (const QByteArray& line : file.readAll().split('\n')) {
            QByteArray text = line;
            if (text.endsWith('\r')) text.chop(1);
            kept.lines.push_back(text.toStdString());
        }
        if (!kept.lines.empty() && kept.lines.back().empty()) kept.lines.pop_back();
        // A report with too many lines is left out whole and not cut short.
        if (kept.lines.size() <= exchange::kMostReportLines) session.reports.push_back(std::move(kept));
    }
    try {
        exchange::writeOutputs({{*path, exchange::sessionText(session)}});
        statusBar()->showMessage(tr("Session saved in %1").arg(QString::fromStdString(*path)));
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox(e.what(), style::Critical, "Save Session");
    }
}

// The session is read and parsed completely before anything is closed, so a damaged or oversized
// file leaves the present data and analyses as they are.
void MainWindow::restoreSession(const QString& path) {
    exchange::Session session;
    try {
        QFile file(path);
        // Tested before the file is opened, since opening a FIFO could block the window.
        if (!QFileInfo(file).isFile())
            throw exchange::ExchangeError(QFile::encodeName(path).toStdString() + ": not a regular file");
        // The size is checked before the file is read into memory. The shift by 20 turns bytes
        // into MiB for the message.
        if (file.size() > static_cast<qint64>(exchange::kMostBytes))
            throw exchange::ExchangeError(QFile::encodeName(path).toStdString() + ":1: a session file of more than " +
                                          std::to_string(exchange::kMostBytes >> 20) + " MiB is refused");
        if (!file.open(QIODevice::ReadOnly))
            throw exchange::ExchangeError(QFile::encodeName(path).toStdString() + ": " + file.errorString().toStdString());
        session = exchange::readSession(file.readAll().toStdString(), QFile::encodeName(path).toStdString());
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox(e.what(), style::Critical, "Open Session");
        return;
    }
    // A fresh start, then every file as the user's own open reads it: the data library's checks,
    // or the importer's with its dialog showing the rules the session kept.
    closeData();
    // Files are loaded in the order the session lists them; a missing one is reported and the rest
    // still load.
    for (const exchange::SessionFile& f : session.files) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(f.path));
        if (!QFileInfo(file).isFile()) {
            ui().messageBox("The session's file " + f.path + " is not there; the session goes on without it.",
                            style::Exclamation, "Open Session");
            continue;
        }
        // importFiles adds its file to sessionFiles_ itself; the other branch has to do it here.
        // Without that, saving the restored session again would lose the file.
        if (f.imported)
            importFiles({file}, f.rules);
        else if (loadFile(file, file, f.path))
            sessionFiles_.push_back(f);
    }
    // Puts alpha back where saveSession reads it from. Settings with another name are passed over.
    QSettings s = settings();
    for (const auto& [name, value] : session.settings)
        if (name == "alpha") s.setValue(QStringLiteral("dialogs/frmInputALFA"), QString::fromStdString(value));
    if (!session.reports.empty()) {
        // Shown without waiting, so the window stays usable beside it. It deletes itself when
        // closed, and with the main window at the latest.
        auto* reports = new QDialog(this);
        reports->setObjectName(QStringLiteral("sessionReports"));
        reports->setWindowTitle(tr("Reports of the session %1").arg(fileNameOf(path)));
        reports->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(reports);
        auto* which = new QComboBox(reports);
        auto* text = new QPlainTextEdit(reports);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        std::vector<QString> texts;
        for (const exchange::SessionReport& r : session.reports) {
            which->addItem(QFile::decodeName(QByteArray::fromStdString(r.path)));
            QString all;
            for (const std::string& line : r.lines) all += QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())) + QLatin1Char('\n');
            texts.push_back(all);
        }
        // The lambda holds its own copy of the texts, because this function has returned long
        // before the user picks a report. The bounds test also covers index -1, which means no
        // selection.
        connect(which, &QComboBox::currentIndexChanged, text, [text, texts](int i) {
            if (i >= 0 && static_cast<std::size_t>(i) < texts.size()) text->setPlainText(texts[static_cast<std::size_t>(i)]);
        });
        // The first entry became current while the box was filled, before the signal was
        // connected, so its text is set by hand.
        text->setPlainText(texts.front());
        layout->addWidget(which);
        layout->addWidget(text, 1);
        reports->resize(720, 480);
        reports->show();
    }
    refreshSummary();
}

// Returns the window to its starting state. The analyses go first, while the data they work on are
// still in place.
void MainWindow::closeData() {
    if (ui_.commandRunning()) return;
    while (!open_.empty()) removeAnalysis(open_.size() - 1);
    // Putting an empty dataset replaces the content and keeps the data object itself, to which the
    // window and its plug-ins hold on.
    data_.putMetaData(Variant(T_MetaData{}));
    pointsFile_.clear();
    phenotypesFile_.clear();
    sessionFiles_.clear();
    // Goes together with the data and the file name; the summary would otherwise compare new
    // phenotypes with those of a closed file.
    loadedPhenotypes_.reset();
    data_.notes() = {};
    // Tallies left here would be added to those of the next points file and turn up in its notes.
    landmarksMissing_ = {};
    statusBar()->clearMessage();
    refreshSummary();
}

void MainWindow::rebuildExportMenu() {
    // QMenu::clear deletes the items the menu owns; the export actions of an analysis belong to
    // others and survive being taken out.
    exportMenu_->clear();
    const bool points = !data_.store().MetaPopulation.empty() && !data_.store().MetaPopulation[0].Population.empty();
    const bool values = !data_.store().MetaPhenoPop.empty() && !data_.store().MetaPhenoPop[0].PhenoPop.empty();
    QAction* tps = exportMenu_->addAction(tr("Landmarks as &TPS..."), this, &MainWindow::exportTps);
    tps->setObjectName(QStringLiteral("actionExportTps"));
    tps->setEnabled(points);
    // The open analyses put their own exports between the two fixed items; an entry that is still
    // null adds nothing.
    for (const OpenAnalysis& open : open_)
        for (QAction* action : open.entry ? open.entry->exports() : QList<QAction*>()) exportMenu_->addAction(action);
    QAction* csv = exportMenu_->addAction(tr("Values as &CSV..."), this, &MainWindow::exportCsv);
    csv->setObjectName(QStringLiteral("actionExportCsv"));
    csv->setEnabled(values);
}

namespace {

// Writes the file as the batch's export steps do, saying in a box why it could not be.
void writeExport(const std::string& path, const std::string& text) {
    try {
        exchange::writeOutputs({{path, text}});
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox(e.what(), style::Critical, "Export");
    }
}

}  // namespace

void MainWindow::exportTps() {
    // The first dataset is used below, so there has to be one; the test covers a call made when
    // the menu item is not greyed.
    if (ui_.commandRunning() || data_.store().MetaPopulation.empty()) return;
    const auto path = ui().saveAs("Export landmarks as TPS", "tps");
    if (!path || path->empty()) return;
    writeExport(*path, exchange::tpsText(data_.store().MetaPopulation[0]));
}

void MainWindow::exportCsv() {
    if (ui_.commandRunning() || data_.store().MetaPhenoPop.empty()) return;
    const auto path = ui().saveAs("Export values as CSV", "csv");
    if (!path || path->empty()) return;
    const T_MetaPhenoPop& values = data_.store().MetaPhenoPop[0];
    // The columns are named by what the values are, as the batch names them.
    exchange::ValueKind kind = exchange::ValueKind::Values;
    // Scores carry their own column names: those whose axis is "U" are uniform components, other
    // scores are relative warps. Everything else is exported as plain values.
    if (values.Tipo == kScoreDatasetType)
        kind = scoreAxisName(values) == "U" ? exchange::ValueKind::Uniform : exchange::ValueKind::RelativeWarps;
    writeExport(*path, exchange::valuesCsv(values, kind));
}

// A drag that is not accepted here brings no drop, so nothing can be dropped while a command is
// running.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!ui_.commandRunning() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Keeps the local files and passes over web addresses; a drop without a local file is not
// accepted. openFiles runs later and checks again whether a command has started meanwhile.
void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the dialogs of the files must not run inside it.
    QTimer::singleShot(0, this, [this, paths] { openFiles(paths); });
}

// A stored list longer than the limit is cut on reading, the oldest entries first, since new ones
// are put at the front.
QStringList MainWindow::recentFiles() const {
    QStringList files = settings().value(QLatin1String(kRecentKey)).toStringList();
    while (files.size() > kRecentFiles) files.removeLast();
    return files;
}

// Removing the path before it is put at the front moves a file opened again to the top instead of
// listing it twice.
void MainWindow::rememberFile(const QString& path) {
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles) files.removeLast();
    settings().setValue(QLatin1String(kRecentKey), files);
    rebuildRecentMenu();
}

void MainWindow::clearRecentFiles() {
    settings().remove(QLatin1String(kRecentKey));
    rebuildRecentMenu();
}

// Builds the menu from the stored list, so the settings are the one place where the list is kept.
void MainWindow::rebuildRecentMenu() {
    recentMenu_->clear();
    const QStringList files = recentFiles();
    int number = 0;
    for (const QString& path : files) {
        QString name = fileNameOf(path);
        // A single "&" in a menu text marks the access key and is not shown; doubled, "R&D.txt"
        // appears as it is written.
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The number is the access key, so the third file can be picked with 3. The name is filled
        // in last, which keeps a "%1" inside it from being taken for a placeholder.
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(++number).arg(name));
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        // A file that has gone stays listed, greyed, until the list is cleared.
        action->setEnabled(QFileInfo(path).isFile());
        connect(action, &QAction::triggered, this, [this, path] { openFiles({path}); });
    }
    if (files.isEmpty()) recentMenu_->addAction(tr("No recent files"))->setEnabled(false);
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("&Clear list"));
    clear->setObjectName(QStringLiteral("actionClearRecent"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, &MainWindow::clearRecentFiles);
}

// Finds an open analysis by component. The index holds until open_ next changes, as removing an
// entry moves those after it.
std::optional<std::size_t> MainWindow::indexOf(const QString& component) const {
    for (std::size_t i = 0; i < open_.size(); ++i)
        if (open_[i].component == component) return i;
    return std::nullopt;
}

PluginEntry* MainWindow::analysisEntry(const QString& component) const {
    const auto i = indexOf(component);
    return i ? open_[*i].entry.get() : nullptr;
}

QWidget* MainWindow::analysisContainer(const QString& component) const {
    const auto i = indexOf(component);
    return i ? open_[*i].container : nullptr;
}

// Opens the analysis in a tab, replacing the one already open for the same component. True when
// the plug-in has started; otherwise its half-made tab is gone and, if it was the start that
// failed, the reason has been shown.
bool MainWindow::openAnalysis(const QString& component) {
    if (ui_.commandRunning()) return false;
    const PluginFile* plugin = plugins_.find(component);
    if (!plugin) return false;
    // A fresh start: the tree of the new window shows the data as they are now.
    int position = -1;
    if (const auto earlier = indexOf(component)) {
        // The new tab takes the place of the old one. With none open the position stays -1, for
        // which insertTab appends.
        position = tabs_->indexOf(open_[*earlier].container);
        removeAnalysis(*earlier);
    }

    // Made without a parent; insertTab gives it one.
    auto* container = new QWidget;
    container->setObjectName(component + QStringLiteral("Container"));
    // The plug-in finds the container by its window id, so it needs a native window of its own.
    container->setAttribute(Qt::WA_DontCreateNativeAncestors);
    // The attribute set just above has to be there first: it keeps this one from making the tab
    // widget and the main window native too.
    container->setAttribute(Qt::WA_NativeWindow);
    const int index = tabs_->insertTab(position, container, plugin->title);
    tabs_->setTabToolTip(index, plugin->path);
    centre_->setCurrentWidget(tabs_);
    tabs_->setCurrentIndex(index);
    // Entered with a null entry before the plug-in starts, so that a failure can be cleaned up by
    // removeAnalysis like any other closing.
    open_.push_back({component, container, nullptr});
    // This reference holds as long as open_ neither grows nor shrinks.
    OpenAnalysis& opened = open_.back();

    // winId() creates the native window if there is none yet. The property has to be set before
    // Start, which is when the plug-in gets the container.
    container->setProperty(kContainerHandleProperty, QVariant::fromValue(static_cast<qulonglong>(container->winId())));
    std::optional<std::string> failure;
    try {
        opened.entry = plugin->plugin->createEntry();
        // A plug-in that returns no entry is treated like one that throws, so both end in the same
        // message.
        if (!opened.entry) throw RuntimeError(err::InvalidCall);
        opened.entry->Start(data_, container);
    } catch (const RuntimeError& e) {
        failure = e.description;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        // Whatever a plug-in throws is caught here and becomes a message; none of it gets as far
        // as Qt's event loop.
        failure = errorDescription(err::InvalidCall);
    }
    if (failure) {
        const std::string title = plugin->title.toStdString();
        // The tab is removed before the message appears, so no empty page stands behind the box.
        removeAnalysis(open_.size() - 1);
        ui().messageBox(failure->empty() ? errorDescription(err::InvalidCall) : *failure, style::Critical, title);
        return false;
    }
    refreshSummary();
    // The tab change built the menu while this analysis had no entry, so it is built again now
    // that the commands exist.
    rebuildCommandsMenu();
    return true;
}

void MainWindow::closeAnalysis(const QString& component) {
    if (ui_.commandRunning()) return;
    if (const auto i = indexOf(component)) removeAnalysis(*i);
}

// Looks the page up by its widget, because tabs and open_ can be in a different order: an analysis
// opened again keeps its tab position but goes to the end of open_.
void MainWindow::closeTab(int index) {
    if (ui_.commandRunning()) return;
    QWidget* page = tabs_->widget(index);
    for (std::size_t i = 0; i < open_.size(); ++i)
        if (open_[i].container == page) {
            removeAnalysis(i);
            return;
        }
}

// Takes down one analysis: first out of the list, then the plug-in's window, then the tab and its
// container. The caller must pass an index below open_.size().
void MainWindow::removeAnalysis(std::size_t index) {
    // Moved out and erased first, because removing the tab below raises currentChanged, whose
    // handler walks open_ and must not meet a half-closed entry.
    OpenAnalysis closing = std::move(open_[index]);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    closing.entry.reset();  // unloads the plug-in's window, a child of the container
    const int tab = tabs_->indexOf(closing.container);
    if (tab >= 0) tabs_->removeTab(tab);
    // removeTab takes the page out without deleting it, so it is deleted here, after the entry
    // that used it.
    delete closing.container;
    if (tabs_->count() == 0) centre_->setCurrentWidget(welcome_);
    if (commandsMenu_) rebuildCommandsMenu();
}

void MainWindow::setBusy(bool busy) {
    // No second command may start, nor the window close, while one runs on this thread.
    openAction_->setEnabled(!busy);
    closeDataAction_->setEnabled(!busy);
    saveSessionAction_->setEnabled(!busy);
    exportMenu_->menuAction()->setEnabled(!busy);
    recentMenu_->menuAction()->setEnabled(!busy);
    quitAction_->setEnabled(!busy);
    for (QAction* action : analysisActions_) action->setEnabled(!busy);
    // The tab bar alone is disabled, which stops switching and closing while the page of the
    // running analysis stays active.
    tabs_->tabBar()->setEnabled(!busy);
    commandsMenu_->setEnabled(!busy);
    cancelButton_->setVisible(busy);
    // A command may have changed the data, so the summary is worked out again when it ends.
    if (!busy) refreshSummary();
}

// A timeout of 0 keeps the message until another one replaces it.
void MainWindow::showProgress(const QString& text, bool finished) {
    statusBar()->showMessage(text, finished ? kFinishedMessageMs : 0);
}

// Joins the points and the phenotypes with a middle dot and leaves out a part without specimens;
// with neither it says that no data are loaded.
QString MainWindow::dataSummary() const {
    const T_MetaData& store = data_.store();
    QStringList parts;
    if (!store.MetaPopulation.empty()) {
        const QString points = pointsSummary(store.MetaPopulation.front(), pointsFile_);
        if (!points.isEmpty()) parts << points;
    }
    if (!store.MetaPhenoPop.empty()) {
        const QString phenotypes = phenotypesSummary(store.MetaPhenoPop.front(), loadedPhenotypes_, phenotypesFile_);
        if (!phenotypes.isEmpty()) parts << phenotypes;
    }
    return parts.isEmpty() ? tr("No data loaded") : parts.join(QStringLiteral(" \u00b7 "));
}

void MainWindow::refreshSummary() {
    dataLabel_->setText(dataSummary());
    // The label may be cut short on screen, so the tool tip carries the same text in full.
    dataLabel_->setToolTip(dataLabel_->text());
}

void MainWindow::showAbout() {
    const std::string text = std::string("Kervano ") + kervanoVersion() +
                             "\n\nGeometric morphometrics and quantitative genetics of shape.";
    ui().messageBox(text, style::Information, "About Kervano");
}

// Lists the folder, the plug-ins with their file names and, if there are any, the refused files
// with their reasons.
QString MainWindow::pluginsText() const {
    QStringList lines;
    lines << tr("Plug-in folder:") << plugins_.folder() << QString();
    if (plugins_.plugins().empty()) lines << tr("No plug-ins found.");
    for (const PluginFile& p : plugins_.plugins()) lines << tr("%1: %2").arg(p.title, fileNameOf(p.path));
    if (!plugins_.refused().empty()) {
        lines << QString() << tr("Refused:");
        for (const RefusedFile& r : plugins_.refused()) lines << tr("%1: %2").arg(fileNameOf(r.path), r.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

// The guide window is made on first use and then kept as a child of this one; a later call loads
// the start page again and brings the window to the front.
void MainWindow::showGuide() {
    if (guideFile_.isEmpty() || !QFileInfo(guideFile_).isFile()) {
        const QString where = guideFile_.isEmpty() ? tr("the installation's documentation folder") : guideFile_;
        ui().messageBox(tr("The user's guide was not found: %1").arg(where).toStdString(), style::Exclamation,
                        "User's Guide");
        return;
    }
    if (!guide_) guide_ = new GuideWindow(this);
    guide_->openGuide(guideFile_);
    guide_->show();
    guide_->raise();
    guide_->activateWindow();
}

void MainWindow::showPlugins() { ui().messageBox(pluginsText().toStdString(), style::Information, "Plug-ins"); }

// On a first run nothing is stored, restoreGeometry returns false for the empty bytes, and the
// window gets its default size, cut to what the screen has free.
void MainWindow::restoreWindow() {
    const QSettings s = settings();
    if (!restoreGeometry(s.value(QLatin1String(kGeometryKey)).toByteArray())) {
        QSize size(kDefaultWidth, kDefaultHeight);
        if (const QScreen* display = screen()) size = size.boundedTo(display->availableGeometry().size());
        resize(size);
    }
    restoreState(s.value(QLatin1String(kStateKey)).toByteArray());
}

void MainWindow::saveWindow() const {
    QSettings s = settings();
    s.setValue(QLatin1String(kGeometryKey), saveGeometry());
    s.setValue(QLatin1String(kStateKey), saveState());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    // The limit is set before the base class handles the resize, so that the label's maximum
    // already fits the new width.
    fitSummary();
    QMainWindow::resizeEvent(event);
}

void MainWindow::fitSummary() {
    // A command's message is read whole: the data summary takes the room it leaves (none beside a
    // message as wide as the window), all of it alone.
    const QString message = statusBar()->currentMessage();
    // In a window 1000 wide, a message of 300 leaves 660 for the summary. One of 990 gives -30,
    // which the next line turns into 0.
    const int room = message.isEmpty() ? width() : width() - statusBar()->fontMetrics().horizontalAdvance(message) - 40;
    dataLabel_->setMaximumWidth(std::max(0, room));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing now would pull the data and the windows from under the running command.
    if (ui_.commandRunning()) {
        event->ignore();
        return;
    }
    // Saved while the window is still open, so that its size and toolbar places are those the user
    // last saw.
    saveWindow();
    event->accept();
}

}  // namespace kervano::gui
