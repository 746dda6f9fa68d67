#include "morphometry_window.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "morphometry/commands/morphometry_commands.h"

namespace kervano::morphometry {

IKERVANO_DATA* robjKERVANO_DATA = nullptr;

namespace {

// Qt shows "&&" in a caption as one ampersand; a single "&" would turn the next letter into a
// shortcut.
const std::vector<ToolbarButton> kButtons{
    {kCommandDistances, "Dist&&CS", "Compute Distance and Centroid Size",
     "Calculate the distances and CS file for the individuals selected", CommandPicture::Distances},
    {kCommandRwa, "RWA", "Relative Warp Analysis", "", CommandPicture::WarpedGrid},
    {kCommandUniform, "Uniform", "Uniform component of shape variation", "", CommandPicture::Uniform},
};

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
    const MorphometryRun run = blnRunMorphometryCommand(*robjKERVANO_DATA, key, mstrSelectedKey, Escala);
    if (run.pane) showPaneText(*run.pane);
}

std::unique_ptr<PluginEntry> newClsMorphometry() { return std::make_unique<clsMorphometry>(robjKERVANO_DATA); }

}  // namespace kervano::morphometry
