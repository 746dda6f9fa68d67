#include "analysis_window.h"

#include <QAction>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <unordered_map>

#include "tree_pictures.h"

namespace kervano {
namespace {

// The item data slot that holds a node's key: blnLoadDatasets writes it and nodeClicked reads it
// back, so both must use the same role.
constexpr int kKeyRole = Qt::UserRole;

// The services of a command, which count the boxes it shows and pass everything on.
class CountingUi final : public ForwardingUi {
public:
    explicit CountingUi(UiService& inner) : ForwardingUi(inner) {}
    int messageBox(const std::string& text, int boxStyle, const std::string& title) override {
        ++boxes;
        return ForwardingUi::messageBox(text, boxStyle, title);
    }
    int boxes = 0;
};

}  // namespace

// Installs a CountingUi over the services in use for the life of a command.
class AnalysisWindow::BoxCount {
public:
    BoxCount() : counting_(ui()), scope_(&counting_, &sys()) {}
    int boxes() const { return counting_.boxes; }

private:
    CountingUi counting_;
    ScopedServices scope_;
};

namespace {

QFont treeFont() {
    QFont font("Verdana");
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

AnalysisWindow::AnalysisWindow(const char* toolbarName, const char* paneName, const char* paneFrameName,
                               std::string boxTitle)
    : boxTitle_(std::move(boxTitle)) {
    // Load: the window's place inside its container, and nothing selected yet.
    move(0, twips(885));
    mstrSelectedKey.clear();

    fraDataAnalysis = new QGroupBox(tr("Analyses"), this);
    fraDataAnalysis->setObjectName("fraDataAnalysis");
    actionsLayout_ = new QVBoxLayout(fraDataAnalysis);
    toolbar_ = new QToolBar(fraDataAnalysis);
    toolbar_->setObjectName(toolbarName);
    toolbar_->setOrientation(Qt::Vertical);
    // Picture above caption, centred, so buttons of any caption line up in the column.
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    actionsLayout_->addWidget(toolbar_);

    ctlTreeview = new QTreeWidget(this);
    ctlTreeview->setObjectName("ctlTreeview");
    ctlTreeview->setHeaderHidden(true);
    ctlTreeview->setFont(treeFont());
    ctlTreeview->setEditTriggers(QAbstractItemView::NoEditTriggers);  // labels cannot be edited
    ctlTreeview->setIconSize(QSize(16, 16));
    ctlTreeview->setUniformRowHeights(true);
    // A click, or moving to a node with the keyboard, selects it.
    connect(ctlTreeview, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { nodeClicked(item); });
    connect(ctlTreeview, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) nodeClicked(item);
    });

    txtRes = new QPlainTextEdit(this);
    txtRes->setObjectName(paneName);
    txtRes->setReadOnly(true);
    txtRes->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    txtRes->setFont(fixed);
    txtRes->setTabStopDistance(QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0')) * 12);
    QPalette palette = txtRes->palette();
    palette.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::Text, Qt::black);
    txtRes->setPalette(palette);

    results_ = new QTabWidget(this);
    results_->setObjectName("tabResults");
    results_->addTab(txtRes, tr("Report"));

    // The three parts side by side in proportions that suit a wide window; the user drags the
    // handles to give the results the room a small one lacks.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("splitter");
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(fraDataAnalysis);
    splitter_->addWidget(ctlTreeview);
    if (paneFrameName) {
        auto* frame = new QGroupBox(tr("Results"), this);
        frame->setObjectName(paneFrameName);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(4, 4, 4, 4);
        frameLayout->addWidget(results_);
        splitter_->addWidget(frame);
    } else {
        splitter_->addWidget(results_);
    }
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 3);
    splitter_->setSizes({twips(1750) + 100, twips(3975), twips(4755) * 2});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(splitter_);
    ctlTreeview->setMinimumWidth(120);
    txtRes->setMinimumWidth(160);
}

AnalysisWindow::~AnalysisWindow() {
    if (restored_) QSettings().setValue(splitterKey(), splitter_->saveState());
}

QString AnalysisWindow::splitterKey() const { return objectName() + QStringLiteral("/splitter"); }

void AnalysisWindow::showEvent(QShowEvent* event) {
    // The sizes the user gave the parts last time, once the window has its name and its size.
    if (!restored_) {
        restored_ = true;
        splitter_->restoreState(QSettings().value(splitterKey()).toByteArray());
    }
    QWidget::showEvent(event);
}

QAction* AnalysisWindow::addCommand(const ToolbarButton& b, std::function<void()> run) {
    QAction* action = toolbar_->addAction(commandPicture(b.picture), QString::fromUtf8(b.caption));
    action->setObjectName(b.key);
    action->setToolTip(QString::fromUtf8(b.toolTip));
    action->setStatusTip(QString::fromUtf8(b.description));
    action->setWhatsThis(QString::fromUtf8(b.description));
    action->setShortcut(b.shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setProperty("menuText", QString::fromUtf8(b.menuText));
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] { buttonPressed(run); });
    if (auto* w = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action))) {
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        w->setFocusPolicy(Qt::StrongFocus);  // Tab reaches every button
    }
    toolbar_->updateGeometry();  // the frame's layout makes room for the new button
    return action;
}

QList<QAction*> AnalysisWindow::commands() const { return toolbar_->actions(); }

// Turns the flat node list into tree items in one pass, using a map from key to item. It adds to
// whatever the tree already shows, so a second call would repeat the nodes.
bool AnalysisWindow::blnLoadDatasets() {
    const DatasetTree built = buildTree();
    std::unordered_map<std::string, QTreeWidgetItem*> items;
    items.reserve(built.nodes().size());
    QList<QTreeWidgetItem*> roots;
    for (const auto& node : built.nodes()) {
        // A parent has to come before its children in the list, since at() throws for a key not
        // yet entered.
        QTreeWidgetItem* parent = node.parent.empty() ? nullptr : items.at(node.parent);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem();
        item->setText(0, QString::fromStdString(node.text));
        item->setData(0, kKeyRole, QString::fromStdString(node.key));
        if (node.picture != picture::None) item->setIcon(0, treePicture(node.picture));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (!parent) roots.append(item);
        items.emplace(node.key, item);
    }
    // Children were attached to their parents as they were made, so adding the roots brings in the
    // whole tree at once.
    ctlTreeview->addTopLevelItems(roots);
    // The root and the datasets open, so the populations show at once.
    for (QTreeWidgetItem* root : roots) {
        root->setExpanded(true);
        for (int i = 0; i < root->childCount(); ++i) root->child(i)->setExpanded(true);
    }
    // The tree stays filled here; false only tells the caller that no dataset was selected.
    if (built.selectedKey.empty()) return false;
    ctlTreeview->setCurrentItem(items.at(built.selectedKey));
    // Set directly as well, so the key does not hang on the current-item signal having fired.
    mstrSelectedKey = built.selectedKey;
    return true;
}

void AnalysisWindow::addResultsPage(QWidget* page, const QString& title) { results_->addTab(page, title); }

// Gives nullptr when no button has this key.
QAction* AnalysisWindow::button(const std::string& key) const {
    return toolbar_->findChild<QAction*>(QString::fromStdString(key));
}

void AnalysisWindow::nodeClicked(QTreeWidgetItem* item) {
    mstrSelectedKey = item->data(0, kKeyRole).toString().toStdString();
}

void AnalysisWindow::buttonPressed(const std::function<void()>& run) {
    if (running_) return;  // one command at a time, even while a command lets events run
    running_ = true;
    toolbar_->setEnabled(false);
    {
        const BoxCount counting;
        counting_ = &counting;
        run();
        counting_ = nullptr;
    }
    toolbar_->setEnabled(true);
    running_ = false;
}

void AnalysisWindow::reportRun(const QString& command, const RunStatus& status, const std::string& path,
                               const std::string& extras) {
    const std::string name = command.toStdString();
    const bool failed = status.end != RunEnd::NotStarted && !status.handedBack();
    // No box where the user knows already: they cancelled (the status bar says so), or the
    // analysis said why in its own box and the command knows nothing more.
    const bool cancelled = status.reason == kCancelledReason;
    const int boxesShown = counting_ ? counting_->boxes() : 0;
    const bool said = status.end == RunEnd::Stopped && boxesShown > 0 && !runFailureIsNews(status);
    if (failed && !cancelled && !said) {
        const std::string why = runFailure(status, path);
        ui().showStatus(name + ": " + why);
        ui().messageBox(name + ": " + why + ".", style::Critical, boxTitle_);
        return;
    }
    if (failed) {
        ui().showStatus(name + ": " + runFailure(status, path));
        return;
    }
    if (const std::string warning = runWarning(status, extras); !warning.empty()) {
        ui().showStatus(name + ": " + warning);
        ui().messageBox(name + ": " + warning + ".", style::Exclamation, boxTitle_);
        return;
    }
    if (status.completed()) ui().showStatus(name + ": done");
}

void AnalysisWindow::ShowResultsFile(const std::string& path) {
    if (const auto text = paneText(path)) showPaneText(*text);
}

void AnalysisWindow::showPaneText(const std::string& text) {
    QString shown = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    // With a CR left in place, a line's closing TAB would be followed by a field holding that CR,
    // and the trimming of empty fields below would not drop it.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Reports separate their columns by TABs: a tab stop after the widest field of each column
    // lines them up as a table.
    QList<qsizetype> widths;
    for (const QStringView line : QStringView(shown).split(u'\n')) {
        auto fields = line.split(u'\t');
        while (!fields.isEmpty() && fields.back().isEmpty()) fields.pop_back();  // a line's closing TAB
        // The last field of a line is left out because no TAB follows it, so a long closing text
        // does not push the columns apart.
        for (qsizetype c = 0; c + 1 < fields.size(); ++c) {
            // One append is enough, as c rises from 0 in steps of one and widths never falls
            // behind by more than one entry.
            if (widths.size() <= c) widths.append(0);
            widths[c] = std::max(widths[c], fields[c].size());
        }
    }
    const qreal charWidth = QFontMetricsF(txtRes->font()).horizontalAdvance(QLatin1Char('0'));
    QList<QTextOption::Tab> stops;
    qreal at = 0;
    for (const qsizetype width : widths) {
        // Stops are measured from the left edge, so widths add up: columns of 6 and 4 characters,
        // with 2 of spacing each, put stops at 8 and 14 characters.
        at += (static_cast<qreal>(width) + 2) * charWidth;
        stops.append(QTextOption::Tab(at, QTextOption::LeftTab));
    }
    txtRes->setPlainText(shown);
    // Starting from the document's present option keeps its other settings. A text without TABs
    // yields an empty list, which clears the stops of the report shown before.
    QTextOption option = txtRes->document()->defaultTextOption();
    option.setTabs(stops);
    txtRes->document()->setDefaultTextOption(option);
}

}  // namespace kervano
