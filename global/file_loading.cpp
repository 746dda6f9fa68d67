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

// Reads into dataset (a copy of the first of the store's datasets), which takes the first's
// place once read whole; a read refused part-way leaves the store as it was and, when asked for,
// puts the store with what was read of the dataset into partial.
template <class Dataset, class Read>
bool readIntoFirst(T_MetaData& store, std::vector<Dataset> T_MetaData::*datasets, Dataset dataset, T_MetaData* partial,
                   Read&& read) {
    const auto putFirst = [&dataset](std::vector<Dataset>& all) {
        if (all.empty()) all.resize(1);
        all[0] = std::move(dataset);
    };
    if (read(dataset)) {
        putFirst(store.*datasets);
        return true;
    }
    if (partial) {
        *partial = store;
        putFirst((*partial).*datasets);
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
        bool read = false;
        if (kind == filekind::Points) {
            T_MetaPopulation dataset = store_.MetaPopulation.empty() ? T_MetaPopulation() : store_.MetaPopulation[0];
            dataset.Key = datasetKey;
            read = readIntoFirst(store_, &T_MetaData::MetaPopulation, std::move(dataset), partial,
                                 [&](T_MetaPopulation& d) { return ReadPointsFile(*in, strFilename, d, 0); });
        } else if (kind == filekind::Phenotypes) {
            T_MetaPhenoPop dataset = store_.MetaPhenoPop.empty() ? T_MetaPhenoPop() : store_.MetaPhenoPop[0];
            dataset.Key = datasetKey;
            dataset.Tipo.clear();
            read = readIntoFirst(store_, &T_MetaData::MetaPhenoPop, std::move(dataset), partial,
                                 [&](T_MetaPhenoPop& d) { return ReadPhenotypesFile(*in, strFilename, d, 0); });
        } else {
            ui().messageBox("Incorrect file or format not supported by KERVANO.", style::Critical, kDataTitle);
        }
        if (read) {
            if (blnExternalDatafile) store_.FileName = fileName;
            intFiletype = kind;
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
