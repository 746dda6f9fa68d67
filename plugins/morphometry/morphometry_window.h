#pragma once
// The morphometry plug-in's window and class object. frmMorphometry lists the landmark datasets,
// holds the options to scale after alignment and to slide the semilandmarks, and runs the
// analyses from its toolbar; the
// ALPHA and save dialogs are asked for through the UI service. Its Plots tab shows the pictures
// of the last analyses.
#include <QWidget>
#include <optional>

#include "global/ui/window_entry.h"
#include "plots/ui/plots_tab.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSplitter;
class QTableWidget;

namespace kervano::morphometry {

// The component's one reference to the host's data object, set by Start.
extern IKERVANO_DATA* robjKERVANO_DATA;

class frmMorphometry : public AnalysisWindow {
    Q_OBJECT
public:
    frmMorphometry();
    bool escala() const { return Escala; }
    QCheckBox* scaleBox() const { return Escale; }
    // "Slide semilandmarks": ticked, the landmark data are the slid configurations (by the curves
    // table opened with them, the criterion chosen, "Scale to Unit CS" as the fits end); cleared,
    // they are as they were before the slide.
    QCheckBox* slideBox() const { return slide_; }
    QComboBox* criterionBox() const { return criterion_; }
    plots::PlotsTab* plotsTab() const { return plots_; }
    QList<QAction*> exports() const override;

    // The data view: the specimens as a sortable table (a ticked Use box: in the next analysis),
    // and the one selected drawn over the consensus with its landmarks numbered.
    QTableWidget* specimenTable() const { return specimens_; }
    plots::FigureView* specimenView() const { return specimenView_; }
    // Selects a specimen (an individual's key) in the table, the tree and every picture.
    void selectSpecimen(const std::string& key);
    // The keys of the specimens whose Use box is clear.
    std::vector<std::string> leftOut() const;
    // Fills the table anew from the data and the last fit.
    void refreshSpecimens();
    // File > Export > Aligned landmarks as TPS: the configurations as the last relative warp or
    // uniform run aligned them, written as the batch's export-tps --aligned writes them.
    void exportAligned();

protected:
    DatasetTree buildTree() override;

private:
    // A command of the toolbar: the one core function, then what it wrote and how it ended.
    void runShapeCommand(const std::string& key, const QString& name);
    void scaleClicked();
    void runProcAnova();
    // Puts the landmark data as they were before the slide back, then slides them anew while the
    // option is ticked.
    void slideChanged();
    void slide();
    // The notes of the data, kept with the host's data object (the window's own for a data object
    // that keeps none).
    FrontEndNotes& notes();
    FrontEndNotes ownNotes_;

    QCheckBox* Escale;
    void showSpecimen();

    QAction* exportAligned_;
    QTableWidget* specimens_;
    QSplitter* specimensSplitter_;
    plots::FigureView* specimenView_;
    QLabel* specimenNote_;
    std::string selectedSpecimen_;
    std::vector<T_MorfoPop> residuals_;  // of the last fit
    Matrix consensus_;
    std::vector<T_MorfoPop> aligned_;   // by the last shape analysis
    T_MetaPopulation alignedDataset_;  // the landmarks it aligned
    bool Escala = false;
    plots::PlotsTab* plots_;
    QCheckBox* slide_;
    QComboBox* criterion_;
    // While the data are slid: the landmark dataset before the slide with its notes, and the
    // slid one (data that changed since are not put back).
    std::optional<T_MetaPopulation> unslid_;
    DataNotes unslidNotes_;
    T_MetaPopulation slid_;
};

using clsMorphometry = WindowEntry<frmMorphometry>;

// A class object of this component.
std::unique_ptr<PluginEntry> newClsMorphometry();

}  // namespace kervano::morphometry
