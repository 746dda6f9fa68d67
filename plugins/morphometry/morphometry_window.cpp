/*
 * Runs shape analyses on the host's landmark data and keeps the last fit for display and export.
 * The toolbar commands go through runShapeCommand or runProcAnova, and a fit that succeeds is kept
 * in aligned_, consensus_, residuals_ and alignedDataset_, which the Specimens tab and the TPS
 * export read. One selected specimen is shared by the table, the tree, the score pictures and the
 * landmark view through selectSpecimen. Sliding semilandmarks replaces the host's own dataset, so
 * the window holds a copy of the measured data to put back, and it drops the kept fit whenever the
 * slide changes.
 */
#include "morphometry_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "exchange/exchange.h"
#include "global/ui/wrapping_check_box.h"

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/matrix/matrix_library.h"

namespace kervano::morphometry {

// Only landmarks tests this pointer for null. The other users here dereference it at once, so it
// must be set before the tree is built or a command is run.
IKERVANO_DATA* robjKERVANO_DATA = nullptr;

namespace {

// Qt takes a single ampersand in a caption as the mark of a shortcut letter, so the doubled one is
// what shows as "Dist&CS".
const ToolbarButton kDistancesButton{kCommandDistances, "Dist&&CS", "Compute Distance and Centroid Size",
                                     "Calculate the distances and CS file for the individuals selected",
                                     CommandPicture::Distances, "&Distances and Centroid Size...",
                                     QKeySequence(Qt::CTRL | Qt::Key_D)};
const ToolbarButton kRwaButton{kCommandRwa, "RWA", "Relative Warp Analysis", "", CommandPicture::WarpedGrid,
                               "&Relative Warps...", QKeySequence(Qt::CTRL | Qt::Key_R)};
const ToolbarButton kUniformButton{kCommandUniform, "Uniform", "Uniform component of shape variation", "",
                                   CommandPicture::Uniform, "&Uniform Component...", QKeySequence(Qt::CTRL | Qt::Key_U)};
const ToolbarButton kProcAnovaButton{"procAnova", "Procrustes ANOVA",
                                     "Procrustes ANOVA of populations, families and individuals",
                                     "Shape differences among populations and families, tested by permutations",
                                     CommandPicture::ProcAnova, "&Procrustes ANOVA...", QKeySequence(Qt::CTRL | Qt::Key_P)};

// One entry for each picture of the Plots tab, with the text shown until there is something to
// draw. The two score pictures have the same kind and are told apart by "RW" and "U".
std::vector<plots::PictureChoice> pictures() {
    using plots::Kind;
    return {{QStringLiteral("Relative warp scores"), Kind::Scores, "RW",
             QStringLiteral("Press RWA to see the relative warp scores.")},
            {QStringLiteral("Uniform scores"), Kind::Scores, "U",
             QStringLiteral("Press Uniform to see the uniform component scores.")},
            {QStringLiteral("Deformation grid"), Kind::Grid, "",
             QStringLiteral("Press RWA to see the deformation grid of a relative warp.")},
            {QStringLiteral("Superimposition"), Kind::Superimposition, "",
             QStringLiteral("Press RWA to see the Procrustes superimposition.")},
            {QStringLiteral("Centroid size"), Kind::Size, "",
             QStringLiteral("Press Dist&CS to see centroid size by population.")},
            {QStringLiteral("Permutation tests"), Kind::Permutations, "",
             QStringLiteral("Press Procrustes ANOVA to see the null distribution of each test's F.")}};
}

}  // namespace

// Builds the toolbar, the options under it, the Plots tab and the Specimens tab. The table and
// splitter made here are used by buildTree through refreshSpecimens, so no tree can be built
// before this is done.
frmMorphometry::frmMorphometry() : AnalysisWindow("tbrMorphometry", "txtRes", nullptr, kMorphometryTitle) {
    setObjectName("frmMorphometry");
    // A new analysis: its row above, one line here and its command function.
    addCommand(kDistancesButton, [this] { runShapeCommand(kCommandDistances, tr("Distances and centroid size")); });
    addCommand(kRwaButton, [this] { runShapeCommand(kCommandRwa, tr("Relative warps")); });
    addCommand(kUniformButton, [this] { runShapeCommand(kCommandUniform, tr("Uniform component")); });
    addCommand(kProcAnovaButton, [this] { runProcAnova(); });
    setWindowTitle(tr("Morphometry"));
    // Its caption wraps under the buttons' width rather than widening their column.
    Escale = new WrappingCheckBox(QStringLiteral("Scale to Unit  CS after alignment"), 110);
    Escale->setObjectName("Escale");
    actionsLayout()->addSpacing(12);
    actionsLayout()->addWidget(Escale);
    slide_ = new QCheckBox(tr("Slide semilandmarks"));
    slide_->setObjectName(QStringLiteral("chkSlide"));
    slide_->setToolTip(tr("Slide the semilandmarks of the curves table opened with the data (File > Open) along "
                          "their curves toward the consensus; later analyses take the slid configurations"));
    criterion_ = new QComboBox;
    criterion_->setObjectName(QStringLiteral("cboCriterion"));
    // The enum value travels as the item's data and slide casts it back, so the order and wording
    // of the items may change freely. The first item added becomes the current one, which makes
    // bending energy the default.
    criterion_->addItem(tr("bending energy"), static_cast<int>(semilandmarks::SlideCriterion::BendingEnergy));
    criterion_->addItem(tr("Procrustes distance"), static_cast<int>(semilandmarks::SlideCriterion::Procrustes));
    criterion_->setToolTip(tr("How the semilandmarks slide: all of a specimen at once to the least bending energy "
                              "from the consensus, or each to the foot of the perpendicular from its consensus point"));
    auto* criterionRow = new QHBoxLayout;
    criterionRow->setContentsMargins(20, 0, 0, 0);
    criterionRow->addWidget(new QLabel(tr("by")));
    criterionRow->addWidget(criterion_, 1);
    actionsLayout()->addWidget(slide_);
    actionsLayout()->addLayout(criterionRow);
    actionsLayout()->addStretch(1);
    // The clicked signal comes from the user alone and not from setChecked. That lets slide clear
    // its own box after a failure without starting slideChanged again.
    connect(Escale, &QCheckBox::clicked, this, &frmMorphometry::scaleClicked);
    connect(slide_, &QCheckBox::clicked, this, &frmMorphometry::slideChanged);
    // Connected after the items are added, since adding the first one already changes the current
    // index. While the slide box is clear, a new criterion just waits for the next slide.
    connect(criterion_, &QComboBox::currentIndexChanged, this, [this] {
        if (slide_->isChecked()) slideChanged();
    });
    // Matches the box, which starts clear.
    Escala = false;
    plots_ = new plots::PlotsTab(pictures(), kMorphometryTitle);
    addResultsPage(plots_, tr("Plo&ts"));
    // The data view.
    auto* view = new QSplitter(Qt::Horizontal);
    view->setObjectName(QStringLiteral("specimensSplitter"));
    specimens_ = new QTableWidget(0, 6);
    specimens_->setObjectName(QStringLiteral("tblSpecimens"));
    specimens_->setHorizontalHeaderLabels(
        {tr("Use"), tr("Specimen"), tr("Population"), tr("Family"), tr("Centroid size"), tr("Procrustes distance")});
    specimens_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    specimens_->verticalHeader()->setVisible(false);
    specimens_->setSelectionBehavior(QAbstractItemView::SelectRows);
    specimens_->setSelectionMode(QAbstractItemView::SingleSelection);
    // This stops text editing only. The Use boxes can still be ticked, because that depends on the
    // item flags set in refreshSpecimens.
    specimens_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    specimens_->setToolTip(tr("Clear Use to leave a specimen out of the next analysis; the report says which"));
    auto* viewer = new QWidget;
    auto* viewerLayout = new QVBoxLayout(viewer);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    specimenView_ = new plots::FigureView;
    specimenView_->setObjectName(QStringLiteral("specimenView"));
    specimenNote_ = new QLabel;
    specimenNote_->setWordWrap(true);
    viewerLayout->addWidget(specimenView_, 1);
    viewerLayout->addWidget(specimenNote_);
    view->addWidget(specimens_);
    view->addWidget(viewer);
    view->setStretchFactor(0, 1);
    view->setStretchFactor(1, 1);
    addResultsPage(view, tr("&Specimens"));
    specimensSplitter_ = view;
    // specimensSplitter_ must be set by now, as eventFilter compares the watched object with it.
    view->installEventFilter(this);
    // The table takes the keyboard as its tab is shown, so the arrows walk the specimens.
    connect(resultsTabs(), &QTabWidget::currentChanged, this, [this, view](int) {
        if (resultsTabs()->currentWidget() == view) specimens_->setFocus();
    });
    // Reads the full key from the second column of the chosen row, since the row number says
    // nothing once the user has sorted the table. An empty selection, as when the rows are
    // removed, keeps the specimen chosen before.
    connect(specimens_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> chosen = specimens_->selectedItems();
        if (chosen.isEmpty()) return;
        const QTableWidgetItem* key = specimens_->item(chosen.front()->row(), 1);
        if (key) selectSpecimen(key->data(Qt::UserRole).toString().toStdString());
    });
    connect(plots_, &plots::PlotsTab::specimenSelected, this,
            [this](const QString& key) { selectSpecimen(key.toStdString()); });

    exportAligned_ = new QAction(tr("&Aligned landmarks as TPS..."), this);
    exportAligned_->setObjectName(QStringLiteral("actionExportAligned"));
    exportAligned_->setStatusTip(tr("The landmarks as the last relative warp or uniform run aligned them"));
    // Disabled until runShapeCommand keeps a fit, and again after slideChanged drops it.
    exportAligned_->setEnabled(false);
    connect(exportAligned_, &QAction::triggered, this, &frmMorphometry::exportAligned);
}

QList<QAction*> frmMorphometry::exports() const { return {exportAligned_}; }

// Writes alignedDataset_ with the coordinates of aligned_, not the host's present data. A
// cancelled dialog or an empty path ends it quietly, and a failure to write is shown in a message
// box.
void frmMorphometry::exportAligned() {
    if (aligned_.empty()) return;
    const auto path = ui().saveAs("Export aligned landmarks as TPS", "tps");
    if (!path || path->empty()) return;
    try {
        exchange::writeOutputs({{*path, exchange::tpsText(alignedDataset_, &aligned_)}});
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox(e.what(), style::Critical, boxTitle());
    }
}

void frmMorphometry::scaleClicked() {
    // Ticked or clear sets the option; a grey box leaves it as it was.
    if (Escale->checkState() == Qt::Checked)
        Escala = true;
    else if (Escale->checkState() == Qt::Unchecked)
        Escala = false;
    // The slide's fits end as the option has them.
    if (slide_->isChecked()) slideChanged();
}

// Building the tree also refills the specimen table, so the two show the same data.
DatasetTree frmMorphometry::buildTree() {
    DatasetTree tree = morphometryTree(*robjKERVANO_DATA);
    refreshSpecimens();
    return tree;
}

namespace {

// Landmark dataset key (0 unless named), or Empty when there is none. Landmarks in space have no
// plane dataset to ask for (the data view lists 2-D specimens only).
Variant landmarks(const std::string& key = "0") {
    // The cast gives null for a host without this interface, and the dataset is then simply asked
    // for. Three-dimensional data and a host error both come back as an empty Variant, so callers
    // test holds before they use the result.
    const auto* views = dynamic_cast<const IDatasetViews*>(robjKERVANO_DATA);
    if (!robjKERVANO_DATA || (views && views->LandmarkDimension(key) == 3)) return {};
    try {
        return robjKERVANO_DATA->GetAnySelection(key);
    } catch (const RuntimeError&) {
        return {};
    }
}

}  // namespace

// Rebuilds the table from the host's landmarks, keeping the Use ticks by specimen key. Without a
// landmark dataset the table ends up with no rows.
void frmMorphometry::refreshSpecimens() {
    // Read before any row is replaced, because the table itself is the only place where the
    // cleared ticks are kept.
    const std::vector<std::string> out = leftOut();
    const Variant dataset = landmarks();
    std::vector<SpecimenRow> rows;
    if (dataset.holds<T_MetaPopulation>())
        rows = specimenRows(dataset.as<T_MetaPopulation>(), residuals_.empty() ? nullptr : &residuals_);
    const auto shortKey = [](const std::string& key) { return QString::fromStdString(key.substr(key.find('.') + 1)); };
    // With sorting on, filling a cell of the sorted column could move its row at once, and the
    // remaining cells would land in another specimen's row.
    specimens_->setSortingEnabled(false);
    specimens_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SpecimenRow& row = rows[static_cast<std::size_t>(r)];
        auto* use = new QTableWidgetItem;
        use->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        use->setCheckState(std::find(out.begin(), out.end(), row.key) == out.end() ? Qt::Checked : Qt::Unchecked);
        specimens_->setItem(r, 0, use);
        auto* key = new QTableWidgetItem(shortKey(row.key));
        key->setData(Qt::UserRole, QString::fromStdString(row.key));
        specimens_->setItem(r, 1, key);
        const auto number = [](const std::string& key) { return QString::fromStdString(key.substr(key.rfind('.') + 1)); };
        specimens_->setItem(r, 2, new QTableWidgetItem(number(row.populationKey)));
        specimens_->setItem(r, 3, new QTableWidgetItem(number(row.familyKey)));
        auto* size = new QTableWidgetItem;
        // Stored as a number rather than as text so that the column sorts by value, with 9.5
        // before 10.2.
        size->setData(Qt::DisplayRole, row.centroidSize);
        specimens_->setItem(r, 4, size);
        auto* distance = new QTableWidgetItem;
        // A specimen without a distance gets an empty cell, not a zero, which would read as a
        // perfect match with the consensus.
        if (row.procrustesDistance) distance->setData(Qt::DisplayRole, *row.procrustesDistance);
        specimens_->setItem(r, 5, distance);
    }
    specimens_->setSortingEnabled(true);
    specimens_->resizeColumnsToContents();
    arrangeSpecimens(false);
    showSpecimen();
}

void frmMorphometry::arrangeSpecimens(bool resized) {
    // The whole table in view where there is room for it, the specimen in the room left.
    const int tableWidth = specimens_->horizontalHeader()->length() + specimens_->verticalScrollBar()->sizeHint().width() +
                           2 * specimens_->frameWidth() + 4;
    // Side by side wins when the smaller side of the room left for the specimen is at least what
    // stacking would give it. For a table 500 wide in 1000 by 600, 500 beats 300 and they stand
    // side by side. In 700 by 600 only 200 is left against 300, so the table goes on top with 240
    // and the specimen gets 360.
    const int width = specimensSplitter_->width(), height = specimensSplitter_->height();
    const bool beside = std::min(width - tableWidth, height) >= std::min(width, height / 2);
    const Qt::Orientation wanted = beside ? Qt::Horizontal : Qt::Vertical;
    // While the window is being resized, the sizes are set only if the orientation flips, so a
    // divider the user has dragged is not reset at each step. A refill of the table sets them
    // regardless.
    if (resized && wanted == specimensSplitter_->orientation()) return;
    specimensSplitter_->setOrientation(wanted);
    // Side by side is chosen only when the room left is not negative, so neither size here falls
    // below zero.
    if (beside)
        specimensSplitter_->setSizes({tableWidth, width - tableWidth});
    else
        specimensSplitter_->setSizes({height * 2 / 5, height - height * 2 / 5});
}

bool frmMorphometry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == specimensSplitter_ && event->type() == QEvent::Resize) arrangeSpecimens(true);
    // The event is only observed. The base class decides whether it goes on, so the splitter still
    // lays itself out.
    return AnalysisWindow::eventFilter(watched, event);
}

// Collects the full keys of the specimens whose Use box is clear. The constructor's table starts
// with no rows, which gives an empty list.
std::vector<std::string> frmMorphometry::leftOut() const {
    std::vector<std::string> keys;
    for (int r = 0; r < specimens_->rowCount(); ++r) {
        const QTableWidgetItem* use = specimens_->item(r, 0);
        const QTableWidgetItem* key = specimens_->item(r, 1);
        if (use && key && use->checkState() == Qt::Unchecked) keys.push_back(key->data(Qt::UserRole).toString().toStdString());
    }
    // The rows stand in whatever order the user sorted them, so sorting the keys makes the list
    // independent of that.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Brings the table, the tree, the plots and the landmark view to one specimen, whichever of the
// table or a picture the choice came from.
void frmMorphometry::selectSpecimen(const std::string& key) {
    // Ends the round trip: the key is stored before the other views are told, so a view that
    // answers with the same key stops here.
    if (key == selectedSpecimen_) return;
    selectedSpecimen_ = key;
    for (int r = 0; r < specimens_->rowCount(); ++r)
        if (const QTableWidgetItem* item = specimens_->item(r, 1); item && item->data(Qt::UserRole).toString().toStdString() == key) {
            // Without the blocker, selecting the row would send itemSelectionChanged and enter
            // this method again from its own loop.
            const QSignalBlocker quiet(specimens_);
            specimens_->selectRow(r);
            specimens_->scrollToItem(item);
        }
    // Its family in the tree (there are no individual nodes).
    const std::string family = "D" + key.substr(0, key.rfind('.'));
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString().toStdString() == family) tree()->setCurrentItem(*it);
    plots_->select(key);
    showSpecimen();
}

void frmMorphometry::showSpecimen() {
    // The configuration as the last fit aligned it over the consensus, or as measured before a fit.
    const Variant dataset = landmarks();
    std::optional<plots::Figure> figure;
    if (!selectedSpecimen_.empty() && dataset.holds<T_MetaPopulation>()) {
        // The fitted figure is tried first. A specimen missing from alignedDataset_ makes it
        // throw, and the measured one is drawn instead. If that fails too, figure stays empty and
        // the view gets the prompt text.
        try {
            if (!aligned_.empty())
                figure = plots::specimenFigure(alignedDataset_, selectedSpecimen_, &aligned_, consensus_);
        } catch (const std::exception&) {
            // left out of the last fit: shown as measured below
        }
        if (!figure) {
            try {
                figure = plots::specimenFigure(dataset.as<T_MetaPopulation>(), selectedSpecimen_, nullptr, consensus_);
            } catch (const std::exception&) {
            }
        }
    }
    specimenView_->setFigure(figure, tr("Choose a specimen in the table or in a score picture to see its landmarks."));
    specimenNote_->setText(aligned_.empty() ? tr("As measured: run RWA or Uniform to see it aligned over the consensus.")
                                            : tr("As the last fit aligned it (blue) over the consensus (grey)."));
}

namespace {

// A host error counts as having no phenotypes.
bool holdsPhenotypes() {
    try {
        return robjKERVANO_DATA->GetAnyPhenoSelection("0").holds<T_MetaPhenoPop>();
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace

// Returns a reference to the host's notes, or to the window's own when the host keeps none.
// Callers write through it, so changes to the host's notes are seen by other users of them, such
// as the genetics window with its phenotype notes.
FrontEndNotes& frmMorphometry::notes() {
    FrontEndNotes* kept = frontEndNotes(*robjKERVANO_DATA);
    return kept ? *kept : ownNotes_;
}

// Runs one of the three shape commands, then updates the notes, the pane, the kept fit and the
// plots. A run that hands nothing back leaves the earlier fit in place.
void frmMorphometry::runShapeCommand(const std::string& key, const QString& name) {
    FrontEndNotes& notes = this->notes();
    // Must be asked before the command runs, because the command may itself hand phenotype values
    // to the host and the answer would then no longer tell what was there before.
    const bool hadPhenotypes = holdsPhenotypes();
    MorphometryRun run =
        blnRunMorphometryCommand(*robjKERVANO_DATA, key, mstrSelectedKey, Escala, "", true, notes.landmarks, leftOut());
    // The values handed back carry the notes of the landmarks they were made from.
    if (run.status.handedBack())
        notes.phenotypes = phenotypeNotesAfter(key, hadPhenotypes, notes.landmarks, notes.phenotypes);
    if (run.pane) showPaneText(*run.pane);
    reportRun(name, run.status, run.path, std::string(kLoadingsFile) + " and " + kReferenceFile);
    // Mirror images superimposed are a fault of the data the user should hear of, as in the batch.
    if (run.status.handedBack() && !run.reflected.empty())
        ui().messageBox("WARNING: " + reflectedWarning(run.reflected), style::Exclamation, kMorphometryTitle);
    // aligned_ serves as the flag for the whole group: exportAligned and showSpecimen look at it
    // before they use alignedDataset_. The group must therefore be set together.
    if (run.status.handedBack() && !run.aligned.empty()) {
        aligned_ = run.aligned;
        consensus_ = run.consensus;
        residuals_ = run.residuals;
        // Takes the dataset's number from the selected tree key: the second character of "D0.2" is
        // "0". The specimens left out of the run are removed from the copy, so that it lines up
        // with the aligned configurations.
        const Variant dataset = landmarks(mstrSelectedKey.substr(1, 1));
        if (dataset.holds<T_MetaPopulation>()) alignedDataset_ = withoutSpecimens(dataset.as<T_MetaPopulation>(), leftOut());
        exportAligned_->setEnabled(true);
    }
    // The run is moved from here, so everything needed from it has to be read above this line. The
    // marking of estimated landmarks follows because it applies to the plots just taken.
    plots_->take(std::move(run), key);
    if (key == kCommandRwa) plots_->markEstimated(notes.estimated);
    if (!aligned_.empty()) refreshSpecimens();
}

// Gathers the replicate records first and runs the test after. It does not touch the kept fit, so
// the Specimens tab goes on showing the last shape command's result.
void frmMorphometry::runProcAnova() {
    const FrontEndNotes& notes = this->notes();
    // The replicate measurements the groups tables beside the points files give.
    ReplicateRecord replicates;
    try {
        for (const std::string& file : notes.pointsFiles)
            if (const auto record = exchange::replicatesBeside(file); record && !record->empty()) {
                replicates.individualOf.insert(record->individualOf.begin(), record->individualOf.end());
                replicates.source += (replicates.source.empty() ? "" : " and ") + record->source;
            }
    } catch (const exchange::ExchangeError& e) {
        ui().messageBox(e.what(), style::Critical, kProcAnovaTitle);
        // A groups table that can't be read stops the analysis, since running on would treat the
        // replicates as if none had been given.
        return;
    }
    ProcAnovaRun run = blnRunProcAnovaCommand(*robjKERVANO_DATA, mstrSelectedKey, Escala, replicates, notes.landmarks);
    if (run.pane) showPaneText(*run.pane);
    reportRun(tr("Procrustes ANOVA"), run.status, run.path);
    plots_->take(std::move(run));
}

// Puts the measured landmarks back first and slides them afresh if the box is ticked. A change of
// criterion or scale thus starts from the measured data and never slides what was already slid.
void frmMorphometry::slideChanged() {
    FrontEndNotes& notes = this->notes();
    if (unslid_) {
        const Variant now = landmarks();
        // The copy goes back only if the host still holds exactly what the last slide left there.
        // If other landmarks have been loaded since, restoring would overwrite them, so the copy
        // is just dropped.
        if (now.holds<T_MetaPopulation>() && now.as<T_MetaPopulation>() == slid_) {
            replaceDataset(*robjKERVANO_DATA, std::move(*unslid_));
            notes.landmarks = unslidNotes_;
        }
        unslid_.reset();
        slid_ = {};
        if (!slide_->isChecked()) ui().showStatus("Slide semilandmarks: the landmarks are as measured again");
    }
    // slide may clear the box again when it fails. The fit is dropped below in either case.
    if (slide_->isChecked()) slide();
    // No fit stands for the data now.
    aligned_.clear();
    residuals_.clear();
    consensus_ = Matrix();
    exportAligned_->setEnabled(false);
    // Comes after the clearing, so the distance column is emptied and the specimen is drawn as
    // measured by the host's present data.
    refreshSpecimens();
}

// Slides dataset 0 in the host and remembers how to undo it. The measured copy and its notes are
// stored only after success, so a failed slide leaves nothing for slideChanged to put back.
void frmMorphometry::slide() {
    FrontEndNotes& notes = this->notes();
    const std::string name = "Slide semilandmarks";
    if (notes.curvesName.empty()) {
        slide_->setChecked(false);
        ui().messageBox("Open the curves table of the landmarks with the data (File > Open: a CSV with the columns "
                        "before,slider,after) to slide their semilandmarks.",
                        style::Exclamation, boxTitle());
        return;
    }
    // Taken before the command, which replaces the host's landmarks. This is the copy that becomes
    // unslid_.
    const Variant before = landmarks();
    const auto* views = dynamic_cast<const IDatasetViews*>(robjKERVANO_DATA);
    SlideRun run;
    // The refusals only fill in a reason and leave the run not completed, so they end in the same
    // message as a slide that failed.
    if (views && views->LandmarkDimension("0") == 3) {
        // The window keeps the data as measured to give them back; it keeps 2-D landmarks only.
        run.status.reason = "this window slides 2-D landmarks; slide 3-D landmarks with the batch's slide step";
    } else if (!before.holds<T_MetaPopulation>()) {
        run.status.reason = "no landmark data loaded";
    } else {
        try {
            semilandmarks::SlideOptions options;
            options.criterion = static_cast<semilandmarks::SlideCriterion>(criterion_->currentData().toInt());
            options.scale = Escala;
            run = runSlideCommand(*robjKERVANO_DATA, "0", semilandmarks::readCurvesTable(notes.curvesText, notes.curvesName),
                                  options, notes.landmarks);
        } catch (const semilandmarks::SemilandmarkError& e) {
            run.status.reason = e.what();
        }
    }
    if (!run.status.completed()) {
        slide_->setChecked(false);
        ui().showStatus(name + ": " + run.status.reason);
        ui().messageBox(name + ": " + run.status.reason + "; the landmark data are as they were.", style::Critical,
                        boxTitle());
        return;
    }
    unslid_ = before.as<T_MetaPopulation>();
    // The old notes must be saved before the next line overwrites them, as the data and their
    // notes are restored together.
    unslidNotes_ = notes.landmarks;
    notes.landmarks = run.notes;
    // Read back from the host, because slideChanged later compares this with what the host holds
    // at that time.
    if (const Variant now = landmarks(); now.holds<T_MetaPopulation>()) slid_ = now.as<T_MetaPopulation>();
    // The pane does not wrap: the line the reports start with, a clause a line.
    std::string said = slideReportLine(run.summary);
    // The search resumes at the same position, and it moves on because the semicolon there is now
    // followed by a line break instead of a space.
    for (std::size_t at = said.find("; "); at != std::string::npos; at = said.find("; ", at))
        said.replace(at, 2, ";\r\n    ");
    showPaneText("\r\n" + said +
                 "\r\n\r\nLater analyses take the slid configurations;\r\nclear Slide semilandmarks to analyse "
                 "the landmarks as measured.\r\n");
    // The status bar shares its line with the data summary: what slid, how and how often.
    const std::string slid = semilandmarks::describeSlide(run.summary);
    // Only the part before the first "; " is shown. With no such separator, find gives npos and
    // the whole text is used.
    ui().showStatus(name + ": " + slid.substr(0, slid.find("; ")));
}

std::unique_ptr<PluginEntry> newClsMorphometry() { return std::make_unique<clsMorphometry>(robjKERVANO_DATA); }

}  // namespace kervano::morphometry
