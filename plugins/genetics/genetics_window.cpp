/*
 * Lets the user run two heritability analyses and a G matrix on the phenotype data from one
 * window. A toolbar button reaches runAnova or runGMatrix, which calls the matching command with
 * the host's data object, the key selected in the tree and the notes on the phenotypes. The
 * returned run then goes to the results pane, to the report of how it ended and to the Plots tab,
 * in that order.
 */
#include "genetics_window.h"

#include <QVBoxLayout>

#include "genetics/commands/genetics_commands.h"

namespace kervano::genetics {

// Null until it is set. buildTree, phenotypeNotes and the run methods dereference it without a
// test, so none of them may be called before then.
IKERVANO_DATA* robjKERVANO_DATA = nullptr;

namespace {

const ToolbarButton kHalfSibButton{kCommandHalfSib, "Half sibs", "Calculate ANOVA for the selected data",
                                   "Population heritabilities with halfsib design", CommandPicture::HalfSibs,
                                   "&Half-Sib ANOVA...", QKeySequence(Qt::CTRL | Qt::Key_H)};
const ToolbarButton kFullSibButton{kCommandFullSib, "Full sibs", "Calculate an ANOVA II for the selected data",
                                   "Population heritabilities with fullsib design", CommandPicture::FullSibs,
                                   "&Full-Sib ANOVA...", QKeySequence(Qt::CTRL | Qt::Key_F)};
const ToolbarButton kGMatrixButton{kCommandGMatrix, "G matrix", "Calculate the G matrix of the selected data",
                                   "Genetic covariance of every score, heritable directions and multivariate QST",
                                   CommandPicture::GMatrix, "&G Matrix...", QKeySequence(Qt::CTRL | Qt::Key_G)};

}  // namespace

// The strings handed to the base class name its toolbar, results text and frame; the last one is
// the window's title.
frmGeneticsAnalysis::frmGeneticsAnalysis()
    : AnalysisWindow("tbrGenetics", "txtResults", "fraResults", kGeneticsTitle) {
    setObjectName("frmGeneticsAnalysis");
    // A new analysis: its row above, one line here and its command function.
    addCommand(kHalfSibButton, [this] { runAnova(kCommandHalfSib, tr("Half-sib ANOVA")); });
    addCommand(kFullSibButton, [this] { runAnova(kCommandFullSib, tr("Full-sib ANOVA")); });
    addCommand(kGMatrixButton, [this] { runGMatrix(); });
    setWindowTitle(QStringLiteral("Genetic Analysis"));
    actionsLayout()->addStretch(1);
    const QString whenNoGMatrix = QStringLiteral("Press G matrix on relative warp scores to see its genetic axes.");
    // The two genetic axis pictures share a kind and a prompt and differ only in their direction.
    // The prompts name the button to press, so they must follow the captions in the rows above.
    plots_ = new plots::PlotsTab(
        {{QStringLiteral("Heritability and QST"), plots::Kind::Heritability, "",
          QStringLiteral("Press Half sibs or Full sibs to see heritability by population.")},
         {QStringLiteral("Leading genetic axis"), plots::Kind::GeneticAxis, "", whenNoGMatrix,
          plots::Direction::Genetic},
         {QStringLiteral("Most heritable direction"), plots::Kind::GeneticAxis, "", whenNoGMatrix,
          plots::Direction::Heritable}},
        kGeneticsTitle);
    addResultsPage(plots_, tr("Plo&ts"));
}

DatasetTree frmGeneticsAnalysis::buildTree() { return geneticsTree(*robjKERVANO_DATA); }

namespace {

// The notes of the phenotype data, which head every report of them.
DataNotes phenotypeNotes() {
    const FrontEndNotes* kept = frontEndNotes(*robjKERVANO_DATA);
    // A host that keeps no notes gives a null pointer, and the reports then get empty notes. The
    // caller receives a copy.
    return kept ? kept->phenotypes : DataNotes{};
}

}  // namespace

void frmGeneticsAnalysis::runAnova(const std::string& key, const QString& name) {
    // The key picks the design and so must match the button's row, while the name only labels the
    // report of the run.
    const AnovaRun run = blnRunAnovaCommand(*robjKERVANO_DATA, key, mstrSelectedKey, true, phenotypeNotes());
    if (run.pane) showPaneText(*run.pane);
    reportRun(name, run.status, run.path);
    // The plots get the run whatever its status, so take has to cope with one that did not
    // complete.
    plots_->take(run);
}

void frmGeneticsAnalysis::runGMatrix() {
    const GMatrixRun run = blnRunGMatrixCommand(*robjKERVANO_DATA, mstrSelectedKey, "", phenotypeNotes());
    if (run.pane) showPaneText(*run.pane);
    reportRun(tr("G matrix"), run.status, run.path);
    plots_->take(run);
}

std::unique_ptr<PluginEntry> newClsGenetics() { return std::make_unique<clsGenetics>(robjKERVANO_DATA); }

}  // namespace kervano::genetics
