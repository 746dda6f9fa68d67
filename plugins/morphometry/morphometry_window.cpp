#include "morphometry_window.h"

#include <QCheckBox>
#include <QVBoxLayout>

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
    plots_->take(std::move(run), key);
}

std::unique_ptr<PluginEntry> newClsMorphometry() { return std::make_unique<clsMorphometry>(robjKERVANO_DATA); }

}  // namespace kervano::morphometry
