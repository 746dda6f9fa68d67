/*
 * Runs the two semilandmark commands, sliding and resampling, on the dataset stored under a key
 * and puts the changed dataset back in its place. Each command nests its work in
 * semilandmarkCommand, which turns failures into the run's reason, and in withDataset, which picks
 * the 3-D or 2-D dataset. The work is a generic lambda, so one body serves both dimensions and
 * overloading picks the matching replaceDataset. Storing comes last, so a computation that fails
 * has replaced nothing.
 */
#include <new>
#include <utility>

#include "morphometry_commands.h"

namespace kervano {
namespace {

namespace sl = semilandmarks;

// The dataset of the key in data, lent in place where the data object lends it, else copied: the
// 3-D one (work's LandmarkDataset overload) while the data are in space, else the 2-D one.
template <class Work>
void withDataset(IKERVANO_DATA& data, const std::string& key, Work&& work) {
    const auto* views = dynamic_cast<const IDatasetViews*>(&data);
    if (const LandmarkDataset* space = views && views->LandmarkDimension(key) == 3 ? views->SpaceDatasetView(key) : nullptr) {
        work(*space);
        return;
    }
    // The key is fetched by copy only when nothing is lent; the named local keeps that copy alive
    // until work returns.
    const T_MetaPopulation* lent = views ? views->DatasetView(key) : nullptr;
    const Variant selection = lent ? Variant() : data.GetAnySelection(key);
    work(lent ? *lent : selection.as<T_MetaPopulation>());
}

// Puts dataset where the landmark dataset of its key stands in datasets, and the store in data.
template <class Dataset>
void replaceIn(std::vector<Dataset>& datasets, Dataset dataset, T_MetaData& store, IKERVANO_DATA& data) {
    for (Dataset& d : datasets)
        if (d.Key == dataset.Key) {
            // d lives inside store, so it must be filled before store is moved out, and the loop
            // must end there. A key found nowhere raises the error with nothing put back.
            d = std::move(dataset);
            data.putMetaData(Variant(std::move(store)));
            return;
        }
    raise(err::Subscript);
}

// Runs one semilandmark command: its work, with the hourglass, every failure the status's reason.
template <class Work>
SlideRun semilandmarkCommand(Work&& work) {
    SlideRun run;
    // Stopped stands unless work returns normally, so the handlers need only give the reason.
    run.status.end = RunEnd::Stopped;
    ui().setMousePointer(pointer::Hourglass);
    try {
        work(run);
        run.status.end = RunEnd::Completed;
    } catch (const sl::SemilandmarkError& e) {
        run.status.reason = e.what();
    } catch (const RuntimeError& e) {
        run.status.reason = e.description;
    } catch (const std::bad_alloc&) {
        run.status.reason = errorDescription(err::OutOfMemory);
    }
    ui().setMousePointer(pointer::Default);
    // A failure while storing comes after the notes were filled; they would describe a dataset
    // that was never put back.
    if (!run.status.completed()) run.notes = {};
    return run;
}

}  // namespace

void replaceDataset(IKERVANO_DATA& data, T_MetaPopulation dataset) {
    T_MetaData store = data.MetaData().take<T_MetaData>();
    replaceIn(store.MetaPopulation, std::move(dataset), store, data);
}

void replaceDataset(IKERVANO_DATA& data, LandmarkDataset dataset) {
    T_MetaData store = data.MetaData().take<T_MetaData>();
    replaceIn(store.SpaceLandmarks, std::move(dataset), store, data);
}

std::string slideReportLine(const sl::SlideSummary& summary) { return "Semilandmarks: " + sl::describeSlide(summary); }

// The table counts landmarks from 1, the notes from 0: curve points 1, 5, 6 become 0, 4, 5, and
// slider 5 becomes 4.
DataNotes curveNotes(const sl::CurvesTable& table) {
    DataNotes notes;
    for (const sl::Curve& c : sl::curvesOf(table)) {
        LandmarkCurve curve{{}, c.closed};
        for (int p : c.points) curve.points.push_back(p - 1);
        notes.curves.push_back(std::move(curve));
    }
    for (const sl::CurveRow& row : table.rows) notes.sliders.push_back(row.slider - 1);
    return notes;
}

SlideRun runSlideCommand(IKERVANO_DATA& data, const std::string& datasetKey, const sl::CurvesTable& curves,
                         const sl::SlideOptions& options, const DataNotes& notes) {
    return semilandmarkCommand([&](SlideRun& run) {
        withDataset(data, datasetKey, [&](const auto& dataset) {
            if (dataset.Population.empty()) raise(err::Subscript);
            auto slid = sl::slideSemilandmarks(dataset, curves, options);
            run.summary = slid.summary;
            run.curves = curves;
            run.notes = curveNotes(curves);
            // Must follow the curveNotes assignment, which replaces the whole of run.notes; the
            // caller's earlier lines go ahead of this slide's own.
            run.notes.reportLines = notes.reportLines;
            run.notes.reportLines.push_back(slideReportLine(slid.summary));
            // Keep this last: dataset may be lent from the very store that is replaced here.
            replaceDataset(data, std::move(slid.dataset));
        });
    });
}

SlideRun runResampleCommand(IKERVANO_DATA& data, const std::string& datasetKey, const sl::CurvesTable& curves,
                            int points, const std::string& tableName, const DataNotes& notes) {
    return semilandmarkCommand([&](SlideRun& run) {
        withDataset(data, datasetKey, [&](const auto& dataset) {
            if (dataset.Population.empty()) raise(err::Subscript);
            auto resampled = sl::resampleCurves(dataset, curves, points, tableName);
            run.curves = resampled.curves;
            // Built from the table the resampling returned, not from the curves passed in.
            run.notes = curveNotes(resampled.curves);
            run.notes.reportLines = notes.reportLines;
            replaceDataset(data, std::move(resampled.dataset));
        });
    });
}

}  // namespace kervano
