#include "morphometry_window.h"

#include <QAction>
#include <QCheckBox>
#include <QVBoxLayout>

#include "exchange/exchange.h"

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/matrix/matrix_library.h"

namespace kervano::morphometry {

IKERVANO_DATA* robjKERVANO_DATA = nullptr;

namespace {

const ToolbarButton kDistancesButton{kCommandDistances, "Dist&&CS", "Compute Distance and Centroid Size",
                                     "Calculate the distances and CS file for the individuals selected",
                                     CommandPicture::Distances, "&Distances and Centroid Size...",
                                     QKeySequence(Qt::CTRL | Qt::Key_D)};
const ToolbarButton kRwaButton{kCommandRwa, "RWA", "Relative Warp Analysis", "", CommandPicture::WarpedGrid,
                               "&Relative Warps...", QKeySequence(Qt::CTRL | Qt::Key_R)};
const ToolbarButton kUniformButton{kCommandUniform, "Uniform", "Uniform component of shape variation", "",
                                   CommandPicture::Uniform, "&Uniform Component...", QKeySequence(Qt::CTRL | Qt::Key_U)};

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
             QStringLiteral("Press Dist&CS to see centroid size by population.")}};
}

}  // namespace

frmMorphometry::frmMorphometry() : AnalysisWindow("tbrMorphometry", "txtRes", nullptr, kMorphometryTitle) {
    setObjectName("frmMorphometry");
    // A new analysis: its row above, one line here and its command function.
    addCommand(kDistancesButton, [this] { runShapeCommand(kCommandDistances, tr("Distances and centroid size")); });
    addCommand(kRwaButton, [this] { runShapeCommand(kCommandRwa, tr("Relative warps")); });
    addCommand(kUniformButton, [this] { runShapeCommand(kCommandUniform, tr("Uniform component")); });
    setWindowTitle(tr("Morphometry"));
    Escale = new QCheckBox(QStringLiteral("Scale to Unit  CS after alignment"));
    Escale->setObjectName("Escale");
    actionsLayout()->addSpacing(12);
    actionsLayout()->addWidget(Escale);
    actionsLayout()->addStretch(1);
    connect(Escale, &QCheckBox::clicked, this, &frmMorphometry::scaleClicked);
    Escala = false;
    plots_ = new plots::PlotsTab(pictures(), kMorphometryTitle);
    addResultsPage(plots_, tr("Plots"));
    exportAligned_ = new QAction(tr("&Aligned landmarks as TPS..."), this);
    exportAligned_->setObjectName(QStringLiteral("actionExportAligned"));
    exportAligned_->setStatusTip(tr("The landmarks as the last relative warp or uniform run aligned them"));
    exportAligned_->setEnabled(false);
    connect(exportAligned_, &QAction::triggered, this, &frmMorphometry::exportAligned);
}

QList<QAction*> frmMorphometry::exports() const { return {exportAligned_}; }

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
}

DatasetTree frmMorphometry::buildTree() { return morphometryTree(*robjKERVANO_DATA); }

void frmMorphometry::runShapeCommand(const std::string& key, const QString& name) {
    MorphometryRun run = blnRunMorphometryCommand(*robjKERVANO_DATA, key, mstrSelectedKey, Escala);
    if (run.pane) showPaneText(*run.pane);
    reportRun(name, run.status, run.path, std::string(kLoadingsFile) + " and " + kReferenceFile);
    if (run.status.handedBack() && !run.aligned.empty()) {
        aligned_ = run.aligned;
        const Variant dataset = robjKERVANO_DATA->GetAnySelection(mstrSelectedKey.substr(1, 1));
        if (dataset.holds<T_MetaPopulation>()) alignedDataset_ = dataset.as<T_MetaPopulation>();
        exportAligned_->setEnabled(true);
    }
    plots_->take(std::move(run), key);
}

std::unique_ptr<PluginEntry> newClsMorphometry() { return std::make_unique<clsMorphometry>(robjKERVANO_DATA); }

}  // namespace kervano::morphometry
