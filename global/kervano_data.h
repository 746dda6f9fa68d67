#pragma once
// The shared data object: its interface, in the order of its members, and the class that holds
// the one store. Every record that crosses the interface is a deep copy owned by the receiver.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data_notes.h"
#include "records.h"
#include "variant.h"
#include "platform/platform.h"

namespace kervano {

// The kinds of data file LoadDataFile reports in intFiletype, from the file's marker line.
namespace filekind {
inline constexpr i16 Unknown = -1;
inline constexpr i16 Points = 1;
inline constexpr i16 Phenotypes = 2;
inline constexpr i16 Distances = 3;
inline constexpr i16 CentroidSize = 4;
inline constexpr i16 DistancesAndCentroidSize = 5;
// The marker of a three-dimensional points file; LoadDataFile reports such a file as Points.
inline constexpr i16 SpacePoints = 6;
}  // namespace filekind

// Title of the data library's own message boxes.
inline constexpr const char* kDataTitle = "KERVANO";

class IKERVANO_DATA {
public:
    virtual ~IKERVANO_DATA() = default;

    // MetaData (put): replaces the whole store with a copy of the T_MetaData in vData
    // ("Type mismatch" when it holds anything else).
    virtual void putMetaData(const Variant& vData) = 0;
    // MetaData (get): a deep copy of the store.
    virtual Variant MetaData() const = 0;
    // Loads a data file into dataset 0 of the matching tree. intFiletype receives 1 (points, of
    // either dimension), 2 (phenotypes) or -1; the result is false in every case.
    virtual bool LoadDataFile(const std::string& strFilename, i16& intFiletype, bool blnExternalDatafile = false) = 0;
    // A copy of the landmark dataset (key without ".") or population (one ".") named by strKey,
    // or Empty.
    virtual Variant GetAnySelection(const std::string& strKey) = 0;
    virtual void miReplace(std::string& strline, const std::string& ch, i16 pos, i16 nsustit) = 0;
    virtual Variant GetAnyPhenoSelection(const std::string& strKey) = 0;
    virtual std::string GetFileName(std::string strPath) = 0;
    // Empties the phenotype store and, when given, stores a copy of the T_MetaPhenoPop in it.
    virtual bool InitiallizeMetaPhenoPop(const std::optional<Variant>& rudtMetaPhenoPop = std::nullopt) = 0;
    virtual i16 PopFamiliesNumber() = 0;
    virtual i16 PhenoPopFamiliesNumber() = 0;
    virtual void SeparatePathAndFileName(const std::string& FullPath, std::string* Path = nullptr,
                                         std::string* FileName = nullptr) = 0;
    virtual bool IsSeparator(const std::string& Character) = 0;
};

// The read-only views of its landmark datasets a data object may lend in place, for a command
// that only reads one and need not copy it. A caller asks the data object whether it offers them.
class IDatasetViews {
public:
    virtual ~IDatasetViews();  // out of line: one type identity, in KervanoGlobal, for every plug-in
    // The landmark dataset GetAnySelection would copy for a key without ".", in place: nullptr
    // for any other key or when there is none of that key. Valid until the store next changes.
    virtual const T_MetaPopulation* DatasetView(const std::string& strKey) const = 0;
    // The coordinates a landmark of the dataset of that key (no ".") has: 3 when the
    // three-dimensional dataset of that key has populations, 2 otherwise.
    virtual int LandmarkDimension(const std::string& strKey) const = 0;
    // The three-dimensional landmark dataset of that key, in place, or nullptr. Valid until the
    // store next changes.
    virtual const LandmarkDataset* SpaceDatasetView(const std::string& strKey) const = 0;
};

// What a front end knows of its data beyond the records, kept where every window of the desktop
// reaches it: with the data object the host shares. The host sets it as it loads files (the line
// of missing landmarks, the curves table opened beside the data), the windows as their commands
// change the data (a slide) or make values of them; each command is handed the notes of the data
// it analyses. The data object itself never reads nor changes them.
struct FrontEndNotes {
    DataNotes landmarks;
    DataNotes phenotypes;
    // The curves table opened with the landmark data: its name as messages give it and its text
    // (empty name: none).
    std::string curvesName;
    std::string curvesText;
    // The points files the landmark data were read from, in order, for what lies beside them (the
    // replicate measurements of their groups tables).
    std::vector<std::string> pointsFiles;
    // The landmarks estimated in the landmark data: individual key ("0.P.F.I") and point from 0.
    std::vector<std::pair<std::string, std::size_t>> estimated;
};

// The notes a data object keeps for its front end. A caller asks the data object whether it keeps
// them (frontEndNotes).
class IFrontEndNotes {
public:
    virtual ~IFrontEndNotes();  // out of line: one type identity, in KervanoGlobal, for every plug-in
    virtual FrontEndNotes& notes() = 0;
};

// The notes data keeps, or nullptr when it keeps none.
FrontEndNotes* frontEndNotes(IKERVANO_DATA& data);

class KERVANO_DATA final : public IKERVANO_DATA, public IDatasetViews, public IFrontEndNotes {
public:
    KERVANO_DATA() = default;  // the store starts empty

    void putMetaData(const Variant& vData) override;
    Variant MetaData() const override;
    bool LoadDataFile(const std::string& strFilename, i16& intFiletype, bool blnExternalDatafile = false) override;
    Variant GetAnySelection(const std::string& strKey) override;
    void miReplace(std::string& strline, const std::string& ch, i16 pos, i16 nsustit) override;
    Variant GetAnyPhenoSelection(const std::string& strKey) override;
    std::string GetFileName(std::string strPath) override;
    bool InitiallizeMetaPhenoPop(const std::optional<Variant>& rudtMetaPhenoPop = std::nullopt) override;
    i16 PopFamiliesNumber() override;
    i16 PhenoPopFamiliesNumber() override;
    void SeparatePathAndFileName(const std::string& FullPath, std::string* Path = nullptr,
                                 std::string* FileName = nullptr) override;
    bool IsSeparator(const std::string& Character) override;

    // LoadDataFile on an input already open (a pipe, a FIFO, standard input as well as a file),
    // read once from its first line on: strFilename names it in the store and the messages.
    // in is nullptr for an input that could not be opened, which is refused as a missing file.
    // A file is loaded whole or not at all: one the reader stops in leaves the store as it was.
    // With partial, such a stop puts there the store as it would be with what the reader had
    // filed before it stopped, for a caller that says which limit the file reached.
    void LoadDataStream(TextReader* in, const std::string& strFilename, i16& intFiletype, bool blnExternalDatafile,
                        T_MetaData* partial = nullptr);

    // Read-only view of the store, for hosts that only look (no copy).
    const T_MetaData& store() const { return store_; }
    const T_MetaPopulation* DatasetView(const std::string& strKey) const override;
    int LandmarkDimension(const std::string& strKey) const override;
    const LandmarkDataset* SpaceDatasetView(const std::string& strKey) const override;
    FrontEndNotes& notes() override { return notes_; }

private:
    T_MetaData store_;
    FrontEndNotes notes_;
};

}  // namespace kervano
