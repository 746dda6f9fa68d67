#include "morphometry_window.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/matrix/matrix_library.h"

namespace kervano::morphometry {

IKERVANO_DATA* robjKERVANO_DATA = nullptr;

namespace {

const std::vector<ToolbarButton> kButtons{
    {kCommandDistances, "Dist&&CS", "Compute Distance and Centroid Size",
     "Calculate the distances and CS file for the individuals selected", CommandPicture::Distances},
    {kCommandRwa, "RWA", "Relative Warp Analysis", "", CommandPicture::WarpedGrid},
    {kCommandUniform, "Uniform", "Uniform component of shape variation", "", CommandPicture::Uniform},
};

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

frmMorphometry::frmMorphometry() : AnalysisWindow("tbrMorphometry", kButtons, "txtRes") {
    setObjectName("frmMorphometry");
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

void frmMorphometry::runCommand(const std::string& key) {
    MorphometryRun run = blnRunMorphometryCommand(*robjKERVANO_DATA, key, mstrSelectedKey, Escala);
    if (run.pane) showPaneText(*run.pane);
    // What the analysis has not said itself, in the batch program's words.
    if (runFailureIsNews(run.status))
        ui().messageBox(runFailure(run.status, run.path), style::Exclamation, kMorphometryTitle);
    plots_->take(std::move(run), key);
}

std::unique_ptr<PluginEntry> newClsMorphometry() { return std::make_unique<clsMorphometry>(robjKERVANO_DATA); }

}  // namespace kervano::morphometry
