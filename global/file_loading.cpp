// KERVANO_DATA::LoadDataFile: the one way data enters the store from disk.
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

// Reads a file into a copy of dataset 0 of the store's datasets (keyed key), which takes the place
// of dataset 0 once read is done; false when read stops, and with partial the store as it would be
// with what read had filed then.
template <class Dataset, class Read>
bool readWhole(T_MetaData& store, std::vector<Dataset> T_MetaData::*datasets, const std::string& key,
               T_MetaData* partial, Read read) {
    std::vector<Dataset>& in = store.*datasets;
    Dataset dataset = in.empty() ? Dataset() : in[0];
    dataset.Key = key;
    if (read(dataset)) {
        if (in.empty()) in.resize(1);
        in[0] = std::move(dataset);
        return true;
    }
    if (partial) {
        *partial = store;
        std::vector<Dataset>& there = (*partial).*datasets;
        if (there.empty()) there.resize(1);
        there[0] = std::move(dataset);
    }
    return false;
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
                                  bool blnExternalDatafile, T_MetaData* partial) {
    intFiletype = filekind::Unknown;
    const std::string datasetKey = decimalText(0);  // dataset 0 is the one a file fills
    try {
        const i16 kind = in ? GetDataStreamType(*in) : filekind::Unknown;

        std::string folder;
        std::string fileName;  // stays empty for a path that ends with a separator
        kervano::SeparatePathAndFileName(strFilename, &folder, &fileName);

        // All or nothing: the file is read into a copy of dataset 0, which takes the place of the
        // dataset only once the whole file has been read. A file refused part-way leaves the store
        // exactly as it was, its name included, so no half-read file mixes into later analyses.
        const auto loaded = [&](i16 read) {
            if (blnExternalDatafile) store_.FileName = fileName;
            intFiletype = read;
        };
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
            if (readWhole(store_, &T_MetaData::SpaceLandmarks, datasetKey, partial, [&](LandmarkDataset& d) {
                    return ReadSpacePointsFile(*in, strFilename, d, 0);
                }))
                loaded(filekind::Points);
        } else if (kind == filekind::Points) {
            // Datasets other than 0 (only a put of MetaData makes them) are kept as they are.
            if (readWhole(store_, &T_MetaData::MetaPopulation, datasetKey, partial,
                          [&](T_MetaPopulation& d) { return ReadPointsFile(*in, strFilename, d, 0); }))
                loaded(filekind::Points);
        } else if (kind == filekind::Phenotypes) {
            if (readWhole(store_, &T_MetaData::MetaPhenoPop, datasetKey, partial, [&](T_MetaPhenoPop& d) {
                    d.Tipo.clear();
                    return ReadPhenotypesFile(*in, strFilename, d, 0);
                }))
                loaded(filekind::Phenotypes);
        } else {
            ui().messageBox("Incorrect file or format not supported by KERVANO.", style::Critical, kDataTitle);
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
