#include "genetics_window.h"

#include <QVBoxLayout>

#include "genetics/commands/genetics_commands.h"

namespace kervano::genetics {

IKERVANO_DATA* robjKERVANO_DATA = nullptr;

namespace {

const std::vector<ToolbarButton> kButtons{
    {kCommandHalfSib, "Half sibs", "Calculate ANOVA for the selected data",
     "Population heritabilities with halfsib design", CommandPicture::HalfSibs},
    {kCommandFullSib, "Full sibs", "Calculate an ANOVA II for the selected data",
     "Population heritabilities with fullsib design", CommandPicture::FullSibs},
    {kCommandGMatrix, "G matrix", "Calculate the G matrix of the selected data",
     "Genetic covariance of every score, heritable directions and multivariate QST", CommandPicture::GMatrix},
};

}  // namespace

frmGeneticsAnalysis::frmGeneticsAnalysis()
    : AnalysisWindow("tbrGenetics", kButtons, "txtResults", "fraResults") {
    setObjectName("frmGeneticsAnalysis");
    setWindowTitle(QStringLiteral("Genetic Analysis"));
    actionsLayout()->addStretch(1);
    const QString whenNoGMatrix = QStringLiteral("Press G matrix on relative warp scores to see its genetic axes.");
    plots_ = new plots::PlotsTab(
        {{QStringLiteral("Heritability and QST"), plots::Kind::Heritability, "",
          QStringLiteral("Press Half sibs or Full sibs to see heritability by population.")},
         {QStringLiteral("Leading genetic axis"), plots::Kind::GeneticAxis, "", whenNoGMatrix,
          plots::Direction::Genetic},
         {QStringLiteral("Most heritable direction"), plots::Kind::GeneticAxis, "", whenNoGMatrix,
          plots::Direction::Heritable}},
        kGeneticsTitle);
    addResultsPage(plots_, tr("Plots"));
}

DatasetTree frmGeneticsAnalysis::buildTree() { return geneticsTree(*robjKERVANO_DATA); }

void frmGeneticsAnalysis::runCommand(const std::string& key) {
    if (key == kCommandGMatrix) {
        const GMatrixRun run = blnRunGMatrixCommand(*robjKERVANO_DATA, mstrSelectedKey);
        if (run.pane) showPaneText(*run.pane);
        plots_->take(run);
        return;
    }
    const AnovaRun run = blnRunAnovaCommand(*robjKERVANO_DATA, key, mstrSelectedKey);
    if (run.pane) showPaneText(*run.pane);
    plots_->take(run);
}

std::unique_ptr<PluginEntry> newClsGenetics() { return std::make_unique<clsGenetics>(robjKERVANO_DATA); }

}  // namespace kervano::genetics
