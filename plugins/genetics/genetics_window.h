#pragma once
// The genetics plug-in's window and class object. frmGeneticsAnalysis lists the phenotype
// dataset and runs the half-sib and full-sib analyses and the G matrix from its toolbar; the
// index, design, values and save dialogs are asked for through the UI service. Its Plots tab
// shows the heritabilities of the last analysis.
#include <QWidget>

#include "global/ui/window_entry.h"
#include "plots/ui/plots_tab.h"

namespace kervano::genetics {

// The component's one reference to the host's data object, set by Start.
extern IKERVANO_DATA* robjKERVANO_DATA;

class frmGeneticsAnalysis : public AnalysisWindow {
    Q_OBJECT
public:
    frmGeneticsAnalysis();
    plots::PlotsTab* plotsTab() const { return plots_; }

protected:
    DatasetTree buildTree() override;

private:
    // The commands of the toolbar: each the one core function, then what it wrote and how it ended.
    void runAnova(const std::string& key, const QString& name);
    void runGMatrix();

    plots::PlotsTab* plots_;
};

using clsGenetics = WindowEntry<frmGeneticsAnalysis>;

// A class object of this component.
std::unique_ptr<PluginEntry> newClsGenetics();

}  // namespace kervano::genetics
