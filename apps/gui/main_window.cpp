#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVariant>

#include "plugin_catalogue.h"
#include "qt_ui.h"

namespace kervano::gui {
namespace {

const char* const kRecentKey = "recentFiles";
const char* const kFolderKey = "lastFolder";
const char* const kGeometryKey = "window/geometry";
const char* const kStateKey = "window/state";
constexpr int kFinishedMessageMs = 4000;

QSettings settings() { return QSettings(QStringLiteral("Kervano"), QStringLiteral("kervano-gui")); }

QString counted(long long n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString pointsSummary(const T_MetaPopulation& dataset, const QString& file) {
    long long specimens = 0;
    long long families = 0;
    std::optional<std::size_t> landmarks;
    for (const T_Population& population : dataset.Population) {
        families += static_cast<long long>(population.Family.size());
        for (const T_Family& family : population.Family) {
            specimens += static_cast<long long>(family.Individual.size());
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
        const bool fromFile = loaded && *loaded == dataset && !file.isEmpty();
        text += QStringLiteral(" (%1)").arg(fromFile ? file : QStringLiteral("calculated"));
    }
    return text;
}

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
    createCentre();
    createActions();

    dataLabel_ = new QLabel(this);
    dataLabel_->setObjectName(QStringLiteral("dataSummary"));
    statusBar()->addPermanentWidget(dataLabel_);
    if (!plugins_.refused().empty())
        statusBar()->showMessage(tr("%1 in the plug-in folder refused: see Help > Plug-ins")
                                     .arg(counted(static_cast<long long>(plugins_.refused().size()), "file", "files")));

    connect(&ui_, &QtUi::busyChanged, this, &MainWindow::setBusy);
    connect(&ui_, &QtUi::progressReported, this, &MainWindow::showProgress);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { refreshSummary(); });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);

    rebuildRecentMenu();
    restoreWindow();
    setBusy(ui_.busy());
    refreshSummary();
}

MainWindow::~MainWindow() {
    // Each entry unloads its window before the container it lives in goes.
    while (!open_.empty()) removeAnalysis(open_.size() - 1);
}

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

void MainWindow::createActions() {
    fileMenu_ = menuBar()->addMenu(tr("&File"));
    openAction_ = fileMenu_->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open..."));
    openAction_->setObjectName(QStringLiteral("actionOpen"));
    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openAction_->setStatusTip(tr("Load landmark or phenotype files"));
    connect(openAction_, &QAction::triggered, this, &MainWindow::chooseFiles);
    recentMenu_ = fileMenu_->addMenu(tr("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("menuRecent"));
    connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    fileMenu_->addSeparator();
    quitAction_ = fileMenu_->addAction(tr("&Quit"));
    quitAction_->setObjectName(QStringLiteral("actionQuit"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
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
        action->setObjectName(plugin.component);
        action->setStatusTip(tr("Open %1 on the data loaded").arg(plugin.title));
        if (++number <= 9) action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number)));
        const QString component = plugin.component;
        connect(action, &QAction::triggered, this, [this, component] { openAnalysis(component); });
        toolbar_->addAction(action);
        analysisActions_.push_back(action);
    }
    if (analysisActions_.empty()) analysesMenu_->addAction(tr("No analyses found"))->setEnabled(false);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    guideAction_ = help->addAction(tr("&User's Guide"));
    guideAction_->setObjectName(QStringLiteral("actionGuide"));
    guideAction_->setShortcut(QKeySequence::HelpContents);
    guideAction_->setStatusTip(tr("What every report field means, the methods and a tutorial"));
    connect(guideAction_, &QAction::triggered, this, &MainWindow::showGuide);
    connect(help->addAction(tr("&About Kervano")), &QAction::triggered, this, &MainWindow::showAbout);
    connect(help->addAction(tr("&Plug-ins")), &QAction::triggered, this, &MainWindow::showPlugins);
}

QAction* MainWindow::analysisAction(const QString& component) const {
    for (QAction* action : analysisActions_)
        if (action->objectName() == component) return action;
    return nullptr;
}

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
    dialog.setNameFilters({tr("Data files (*.txt *.dat)"), tr("All files (*)")});
    if (dialog.exec() != QDialog::Accepted) return;
    s.setValue(QLatin1String(kFolderKey), dialog.directory().absolutePath());
    openFiles(dialog.selectedFiles());
}

void MainWindow::openFiles(const QStringList& paths) {
    if (ui_.commandRunning()) return;
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const auto pointsBefore = firstOf(data_.store().MetaPopulation);
        const auto phenotypesBefore = firstOf(data_.store().MetaPhenoPop);
        const LandmarkCensus landmarksBefore = landmarkCensus(data_.store());
        const std::vector<std::string> unmatchedBefore = phenotypeKeysWithoutLandmarks(data_.store());
        statusBar()->showMessage(tr("Loading %1...").arg(fileNameOf(absolute)));
        i16 kind = filekind::Unknown;
        ui_.setMousePointer(pointer::Hourglass);
        data_.LoadDataFile(QFile::encodeName(absolute).toStdString(), kind, true);
        ui_.setMousePointer(pointer::Default);
        // Whatever a file changed came from it, even when it stopped part way.
        if (firstOf(data_.store().MetaPopulation) != pointsBefore) pointsFile_ = fileNameOf(absolute);
        const auto phenotypesAfter = firstOf(data_.store().MetaPhenoPop);
        if (phenotypesAfter != phenotypesBefore) {
            loadedPhenotypes_ = phenotypesAfter;
            phenotypesFile_ = fileNameOf(absolute);
        }
        if (kind == filekind::Points || kind == filekind::Phenotypes) rememberFile(absolute);
        // Landmarks of one individual in two points files are a mistake the reader does not see.
        const std::string name = QFile::encodeName(fileNameOf(absolute)).toStdString();
        if (kind == filekind::Points)
            if (const std::string key = firstGrownIndividual(landmarksBefore, landmarkCensus(data_.store()));
                !key.empty())
                ui().messageBox("WARNING: " + sharedKeyWarning(name, key), style::Exclamation, kDataTitle);
        // Phenotypes of specimens the landmark data do not have, said once for each new state.
        if (const auto left = phenotypeKeysWithoutLandmarks(data_.store()); !left.empty() && left != unmatchedBefore)
            ui().messageBox("WARNING: " + unmatchedKeysWarning(name, left), style::Exclamation, kDataTitle);
    }
    statusBar()->clearMessage();
    refreshSummary();
}

QStringList MainWindow::recentFiles() const {
    QStringList files = settings().value(QLatin1String(kRecentKey)).toStringList();
    while (files.size() > kRecentFiles) files.removeLast();
    return files;
}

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

void MainWindow::rebuildRecentMenu() {
    recentMenu_->clear();
    const QStringList files = recentFiles();
    int number = 0;
    for (const QString& path : files) {
        QString name = fileNameOf(path);
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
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

bool MainWindow::openAnalysis(const QString& component) {
    if (ui_.commandRunning()) return false;
    const PluginFile* plugin = plugins_.find(component);
    if (!plugin) return false;
    // A fresh start: the tree of the new window shows the data as they are now.
    int position = -1;
    if (const auto earlier = indexOf(component)) {
        position = tabs_->indexOf(open_[*earlier].container);
        removeAnalysis(*earlier);
    }

    auto* container = new QWidget;
    container->setObjectName(component + QStringLiteral("Container"));
    // The plug-in finds the container by its window id, so it needs a native window of its own.
    container->setAttribute(Qt::WA_DontCreateNativeAncestors);
    container->setAttribute(Qt::WA_NativeWindow);
    const int index = tabs_->insertTab(position, container, plugin->title);
    tabs_->setTabToolTip(index, plugin->path);
    centre_->setCurrentWidget(tabs_);
    tabs_->setCurrentIndex(index);
    open_.push_back({component, container, nullptr});
    OpenAnalysis& opened = open_.back();

    container->setProperty(kContainerHandleProperty, QVariant::fromValue(static_cast<qulonglong>(container->winId())));
    std::optional<std::string> failure;
    try {
        opened.entry = plugin->plugin->createEntry();
        if (!opened.entry) throw RuntimeError(err::InvalidCall);
        opened.entry->Start(data_, container);
    } catch (const RuntimeError& e) {
        failure = e.description;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = errorDescription(err::InvalidCall);
    }
    if (failure) {
        const std::string title = plugin->title.toStdString();
        removeAnalysis(open_.size() - 1);
        ui().messageBox(failure->empty() ? errorDescription(err::InvalidCall) : *failure, style::Critical, title);
        return false;
    }
    refreshSummary();
    return true;
}

void MainWindow::closeAnalysis(const QString& component) {
    if (ui_.commandRunning()) return;
    if (const auto i = indexOf(component)) removeAnalysis(*i);
}

void MainWindow::closeTab(int index) {
    if (ui_.commandRunning()) return;
    QWidget* page = tabs_->widget(index);
    for (std::size_t i = 0; i < open_.size(); ++i)
        if (open_[i].container == page) {
            removeAnalysis(i);
            return;
        }
}

void MainWindow::removeAnalysis(std::size_t index) {
    OpenAnalysis closing = std::move(open_[index]);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    closing.entry.reset();  // unloads the plug-in's window, a child of the container
    const int tab = tabs_->indexOf(closing.container);
    if (tab >= 0) tabs_->removeTab(tab);
    delete closing.container;
    if (tabs_->count() == 0) centre_->setCurrentWidget(welcome_);
}

void MainWindow::setBusy(bool busy) {
    // No second command may start, nor the window close, while one runs on this thread.
    openAction_->setEnabled(!busy);
    recentMenu_->menuAction()->setEnabled(!busy);
    quitAction_->setEnabled(!busy);
    for (QAction* action : analysisActions_) action->setEnabled(!busy);
    tabs_->tabBar()->setEnabled(!busy);
    if (!busy) refreshSummary();
}

void MainWindow::showProgress(const QString& text, bool finished) {
    statusBar()->showMessage(text, finished ? kFinishedMessageMs : 0);
}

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

void MainWindow::refreshSummary() { dataLabel_->setText(dataSummary()); }

void MainWindow::showAbout() {
    const std::string text = std::string("Kervano ") + kervanoVersion() +
                             "\n\nGeometric morphometrics and quantitative genetics of shape.";
    ui().messageBox(text, style::Information, "About Kervano");
}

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

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing now would pull the data and the windows from under the running command.
    if (ui_.commandRunning()) {
        event->ignore();
        return;
    }
    saveWindow();
    event->accept();
}

}  // namespace kervano::gui
