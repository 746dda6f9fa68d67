#pragma once
// The morphometry plug-in's window and class object. frmMorphometry lists the landmark datasets,
// holds the option to scale after alignment and runs the three analyses from its toolbar; the
// ALPHA and save dialogs are asked for through the UI service. Its Plots tab shows the pictures
// of the last analyses.
#include <QWidget>

#include "global/ui/window_entry.h"
#include "plots/ui/plots_tab.h"

class QCheckBox;

namespace kervano::morphometry {

// The component's one reference to the host's data object, set by Start.
extern IKERVANO_DATA* robjKERVANO_DATA;

class frmMorphometry : public AnalysisWindow {
    Q_OBJECT
public:
    frmMorphometry();
    bool escala() const { return Escala; }
    QCheckBox* scaleBox() const { return Escale; }
    plots::PlotsTab* plotsTab() const { return plots_; }

protected:
    DatasetTree buildTree() override;
    void runCommand(const std::string& key) override;

private:
    void scaleClicked();

    QCheckBox* Escale;
    bool Escala = false;
    plots::PlotsTab* plots_;
};

using clsMorphometry = WindowEntry<frmMorphometry>;

// A class object of this component.
std::unique_ptr<PluginEntry> newClsMorphometry();

}  // namespace kervano::morphometry
