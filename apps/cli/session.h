#pragma once
// What the steps of one run share: the data object, the output streams, the UI and the last
// results.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "global/global.h"
#include "platform/platform.h"
#include "plots/plots.h"

namespace kervano::cli {

struct Session {
    KERVANO_DATA data;
    std::ostream& out;
    std::ostream& err;
    ConsoleUi& ui;
    // Folder that receives "R.dat" and "RefConf.dat"; empty means the current folder, as in the
    // window.
    std::string matrixFolder = {};
    // The files opened or imported: no export may replace one.
    std::vector<std::string> inputs = {};
    // The configurations the last rwa or uniform aligned, shaped as the landmark dataset; empty
    // when there was none since the landmark data was last loaded.
    std::vector<T_MorfoPop> aligned = {};
    // The replicate measurements of the landmark data: what the groups tables beside the points
    // files opened say (empty: none).
    ReplicateRecord replicates = {};
    // What the values of the phenotype data are, for the names of their columns.
    exchange::ValueKind valueKind = exchange::ValueKind::Values;
    // The last results of the analyses, for the pictures; what the phenotype data are, to name
    // what a heritability picture shows ("" when not known); the painting the first picture sets up.
    plots::Results results;
    std::string phenotypeName;
    std::unique_ptr<plots::GuiForPainting> painting;
    // What is known of the landmark data and of the phenotype data beyond their records: the
    // lines their reports state in the header (what became of missing landmarks, then what slid)
    // and the curves the pictures draw. Open sets the missing-landmark line of the landmark data;
    // slide and resample set their notes; the values a command makes from the landmarks take
    // them along; a file merged into either clears its notes but for that line.
    DataNotes landmarkNotes = {};
    DataNotes phenotypeNotes = {};
    // What became of the missing landmarks of the landmark data, from the tables beside the points
    // files opened (empty when nothing was missing): the line of the landmark notes. The estimated
    // landmarks by individual key ("0.P.F.I") and point, for the pictures.
    missing::Summary landmarksMissing = {};
    std::vector<std::pair<std::string, std::size_t>> estimatedLandmarks = {};
};

// Prints a text file as the results pane shows it (every line, without the pane's first empty
// line), with "\n" line ends.
void printFile(std::ostream& out, const std::string& path);

}  // namespace kervano::cli
