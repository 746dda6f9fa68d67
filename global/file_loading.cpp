// KERVANO_DATA::LoadDataFile: the one way data enters the store from disk.
#include <new>
#include <optional>
#include <utility>

#include "file_kind.h"
#include "kervano_data.h"
#include "phenotypes_reader.h"
#include "points_reader.h"
#include "text_utils.h"
#include "platform/platform.h"

namespace kervano {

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
        if (kind == filekind::Points) {
            T_MetaPopulation dataset = store_.MetaPopulation.empty() ? T_MetaPopulation() : store_.MetaPopulation[0];
            dataset.Key = datasetKey;
            if (ReadPointsFile(*in, strFilename, dataset, 0)) {
                // Datasets other than 0 (only a put of MetaData makes them) are kept as they are.
                if (store_.MetaPopulation.empty()) store_.MetaPopulation.resize(1);
                store_.MetaPopulation[0] = std::move(dataset);
                if (blnExternalDatafile) store_.FileName = fileName;
                intFiletype = filekind::Points;
            } else if (partial) {
                *partial = store_;
                if (partial->MetaPopulation.empty()) partial->MetaPopulation.resize(1);
                partial->MetaPopulation[0] = std::move(dataset);
            }
        } else if (kind == filekind::Phenotypes) {
            T_MetaPhenoPop dataset = store_.MetaPhenoPop.empty() ? T_MetaPhenoPop() : store_.MetaPhenoPop[0];
            dataset.Key = datasetKey;
            dataset.Tipo.clear();
            if (ReadPhenotypesFile(*in, strFilename, dataset, 0)) {
                if (store_.MetaPhenoPop.empty()) store_.MetaPhenoPop.resize(1);
                store_.MetaPhenoPop[0] = std::move(dataset);
                if (blnExternalDatafile) store_.FileName = fileName;
                intFiletype = filekind::Phenotypes;
            } else if (partial) {
                *partial = store_;
                if (partial->MetaPhenoPop.empty()) partial->MetaPhenoPop.resize(1);
                partial->MetaPhenoPop[0] = std::move(dataset);
            }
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
