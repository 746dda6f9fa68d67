// KERVANO_DATA::LoadDataFile: the one way data enters the store from disk.
#include <new>
#include <optional>

#include "file_kind.h"
#include "kervano_data.h"
#include "phenotypes_reader.h"
#include "points_reader.h"
#include "text_utils.h"
#include "platform/platform.h"

namespace kervano {
namespace {

bool holdsPlaneLandmarks(const T_MetaData& store) {
    return !store.MetaPopulation.empty() && !store.MetaPopulation[0].Population.empty();
}

bool holdsSpaceLandmarks(const T_MetaData& store) {
    return !store.SpaceLandmarks.empty() && !store.SpaceLandmarks[0].Population.empty();
}

}  // namespace

bool KERVANO_DATA::LoadDataFile(const std::string& strFilename, i16& intFiletype, bool blnExternalDatafile) {
    // One stream for the marker and the reader: a pipe or a FIFO cannot be read twice.
    std::optional<TextReader> in;
    try {
        in.emplace(strFilename);
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    LoadDataStream(in ? &*in : nullptr, strFilename, intFiletype, blnExternalDatafile);
    return false;
}

void KERVANO_DATA::LoadDataStream(TextReader* in, const std::string& strFilename, i16& intFiletype,
                                  bool blnExternalDatafile) {
    intFiletype = filekind::Unknown;
    const std::string datasetKey = decimalText(0);  // dataset 0 is the one a file fills
    try {
        const i16 kind = in ? GetDataStreamType(*in) : filekind::Unknown;

        std::string folder;
        std::string fileName;  // stays empty for a path that ends with a separator
        kervano::SeparatePathAndFileName(strFilename, &folder, &fileName);
        if (blnExternalDatafile) store_.FileName = fileName;

        if ((kind == filekind::Points && holdsSpaceLandmarks(store_)) ||
            (kind == filekind::SpacePoints && holdsPlaneLandmarks(store_))) {
            // One dimension at a time: the analyses take the landmarks of dataset 0 whole.
            ui().messageBox(kind == filekind::Points
                                ? "The landmarks loaded are three-dimensional: a two-dimensional points file cannot "
                                  "be added to them."
                                : "The landmarks loaded are two-dimensional: a three-dimensional points file cannot "
                                  "be added to them.",
                            style::Information, kDataTitle);
        } else if (kind == filekind::SpacePoints) {
            if (store_.SpaceLandmarks.empty()) store_.SpaceLandmarks.resize(1);
            LandmarkDataset& dataset = store_.SpaceLandmarks[0];
            dataset.Key = datasetKey;
            if (ReadSpacePointsFile(*in, strFilename, dataset, 0)) intFiletype = filekind::Points;
        } else if (kind == filekind::Points) {
            // Datasets other than 0 (only a put of MetaData makes them) are kept as they are.
            if (store_.MetaPopulation.empty()) store_.MetaPopulation.resize(1);
            T_MetaPopulation& dataset = store_.MetaPopulation[0];
            dataset.Key = datasetKey;
            if (ReadPointsFile(*in, strFilename, dataset, 0)) intFiletype = filekind::Points;
        } else if (kind == filekind::Phenotypes) {
            if (store_.MetaPhenoPop.empty()) store_.MetaPhenoPop.resize(1);
            T_MetaPhenoPop& dataset = store_.MetaPhenoPop[0];
            dataset.Key = datasetKey;
            dataset.Tipo.clear();
            if (ReadPhenotypesFile(*in, strFilename, dataset, 0)) intFiletype = filekind::Phenotypes;
        } else {
            ui().messageBox("Incorrect file or format not supported by KERVANO.", style::Information, kDataTitle);
        }
    } catch (const RuntimeError&) {
        intFiletype = filekind::Unknown;
        ui().setMousePointer(pointer::Default);
    } catch (const std::bad_alloc&) {
        intFiletype = filekind::Unknown;
        ui().setMousePointer(pointer::Default);
    }
}

}  // namespace kervano
