#pragma once
// Users' files in and out, beside the data library (whose readers, messages and reports stay as
// they are): import of TPS, NTS, Morphologika, CSV and TSV tables and of Kervano's own files saved
// by other programs, into a file the data library loads; export of landmark data as TPS and of
// phenotypes, scores and nested ANOVA results as CSV tables for R, Python and other programs.
//
// Conventions:
// - Input is split into lines at LF, CR LF or a lone CR, freely mixed; a UTF-8 byte-order mark at
//   the start is skipped. Lines are numbered from 1, as an editor shows them.
// - A refusal is an ExchangeError whose text names the file and the line ("FILE:LINE: ...") and
//   says what to do. Nothing is written on a refusal.
// - Written files: Kervano points and phenotypes files end their lines with CR LF, as the data
//   library reads them; TPS and CSV files end them with LF. Numbers are the shortest text that
//   reads back to the same double, with "." as the decimal point whatever the user's setting.
// - Every file is written to a new temporary file in its folder (created exclusively) and renamed
//   over the target only when complete; a target that is one of the inputs is refused.
// - One id scheme everywhere: a specimen is known by its key "P.F.I" (population, family and
//   individual numbers: the data library's individual key without its dataset part), and tables
//   carry population, family and individual columns beside the key.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "genetics/anova/anova.h"
#include "genetics/multivariate/multivariate.h"
#include "global/global.h"
#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/missing/missing.h"

namespace kervano::exchange {

struct ExchangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- Import ---------------------------------------------------------------------------------------

enum class Format { Detect, Tps, Nts, Morphologika, Table, Kervano, Fcsv, Pts };

// "tps", "nts", "morphologika", "csv" (also for TSV), "kervano", "fcsv", "pts"; nothing for
// anything else.
std::optional<Format> parseFormat(std::string_view name);

struct ImportOptions {
    Format format = Format::Detect;  // Detect: from each file's content (.pts, .fcsv: its extension)
    bool curves = true;              // TPS curve points as landmarks after the fixed ones
    bool applyScale = false;         // TPS: coordinates multiplied by SCALE=
    bool negativeMissing = false;    // a negative coordinate marks a missing landmark
    std::optional<double> missingValue;  // a coordinate equal to it marks a missing landmark
    // What becomes of missing landmarks (NA, NaN or an empty CSV cell, an NTS header's code, the
    // two options above); nothing: the import is refused with a table of them.
    std::optional<missing::Method> estimate;
    // Grouping rules, each a column (field) name or a regular expression with one group applied to
    // the specimen id; empty: none.
    std::string population, family, individual;
    // The replicate rule, of the same kind: its label tells apart the measurements of one
    // individual (given by the individual rule, or by ids that are keys), each kept as a specimen.
    std::string replicate;
};

struct Input {
    std::string name;   // as messages name it
    std::string bytes;  // the whole file
};

// A specimen left out for its missing landmarks (--estimate drop).
struct DroppedSpecimen {
    std::string key;     // "P.F.I", which no specimen of the points file has
    std::string family;  // "P.F"
    std::string name;    // as messages name it: its id quoted, or "number N"
    std::string file;
    long line = 0;
    std::vector<std::size_t> landmarks;  // the missing ones, from 1
    std::size_t familyLeft = 0;          // specimens of its family in the points file
    // With a replicate rule: the individual it measured (numbered as replicate_of numbers it) and
    // the measurements of that individual left in the points file; 0 without.
    long replicateOf = 0;
    std::size_t replicatesLeft = 0;
};

struct Imported {
    bool phenotypes = false;  // a Kervano phenotypes file, rewritten
    std::string data;         // the points or phenotypes file
    std::string groups;       // the specimens and their keys, CSV (landmark data only)
    // The curves table (before,slider,after) of TPS curves, when the specimens have them: each
    // CURVES= block an open curve after the fixed landmarks, its interior points sliding; "" else.
    std::string curves;
    std::size_t specimens = 0, landmarks = 0, populations = 0, families = 0;
    int dimension = 2;  // of the landmarks: 2, or 3 (a "[KERVANO-POINTS-3D]" file)
    std::size_t individuals = 0;  // with a replicate rule: the individuals measured; 0 without
    // Missing landmarks: the table for missingPath(output) (empty when none was missing), what
    // became of them, and the specimens left out.
    std::string missing;
    missing::Summary missingSummary;
    std::vector<DroppedSpecimen> dropped;
    std::vector<std::string> notes;  // for the user, once the files are written
};

// Imports the inputs, in order, into one points file (or one phenotypes file from a single Kervano
// phenotypes input).
//
// Grouping: with no rule, ids that are all keys "P.F.I" give those numbers; otherwise a level
// without a rule is 1 and the individual is the specimen's running number within its family. A
// rule's labels are numbered 1, 2, ... in order of first appearance (families within their
// population, individuals within their family). Specimens are written grouped as the data library
// files them: populations, then families, then individuals in order of first appearance.
//
// Replicates: with a replicate rule every measurement is a specimen of its own, its individual
// number the running number of the measurements in its family (in order of first appearance),
// and the groups table gains the columns replicate_of (the individual it measures, numbered as
// without the rule) and replicate_label.
//
// Missing landmarks are estimated (or their specimens left out) once the keys are known, in the
// order of the points file, by missing::estimateMissing; the keys are those of the points file.
//
// The landmarks are 2-D or 3-D as the inputs give them (TPS LM3=, NTS DIM=3, Morphologika
// [dimensions] 3, CSV z columns, markups fiducial and landmark list files): 3-D landmarks make a
// "[KERVANO-POINTS-3D]" file, x y z a point line. Markups fiducial (.fcsv) and landmark list (.pts)
// files hold one specimen each, named by the file (without folder and extension).
//
// Refused: specimens with differing landmark counts (all of them in one table), specimens whose
// TPS curves differ in number or points, 2-D and 3-D specimens together, missing landmarks
// without options.estimate (all of them in one table: file, line, specimen, key, landmark, what
// marked it), an estimate missing::estimateMissing refuses, more than 32 767 specimens or landmarks, two specimens with one
// key (or, with replicates, one individual and replicate), a rule that a specimen does not
// satisfy, a replicate rule without the individuals, no specimen left.
Imported importInputs(const std::vector<Input>& inputs, const ImportOptions& options = {});

// The whole of an input as import reads it, once through one stream (a file, a pipe, a FIFO, or
// standard input for "-"), refused with ExchangeError (the file, the line, the bound) beyond the
// import's bounds or when it cannot be read.
std::string readImportInput(const std::string& file);

// Reads the files, imports them and writes output and, for landmark data, groupsPath(output), when
// there are curves curvesPath(output), and when a landmark was missing missingPath(output). An
// earlier missingPath(output) is removed when nothing was missing: it described an earlier output.
Imported importFiles(const std::vector<std::string>& files, const std::string& output, const ImportOptions& options);

// OUT.groups.csv and OUT.curves.csv beside OUT (its extension replaced).
std::string groupsPath(const std::string& output);
std::string curvesPath(const std::string& output);

// The replicate measurements of a groups table (its columns key and replicate_of): nothing when it
// has no replicate_of column. Refused: a row without a key P.F.I or an individual, a key twice.
std::optional<ReplicateRecord> replicatesOf(const Input& groupsTable);
// Those of the groups table beside a points file (groupsPath), when there is one with replicates;
// nothing for standard input ("-") or where there is no such table.
std::optional<ReplicateRecord> replicatesBeside(const std::string& pointsFile);

// --- What became of missing landmarks ----------------------------------------------------------

// OUT.missing.csv beside the points file OUT: one row per missing landmark, "key,landmark,method,
// x,y" ("key,landmark,method,x,y,z" for 3-D landmarks), the landmark numbered from 1, x and y (and
// z) the estimate (NA for a specimen left out). It travels beside the points file, whose format
// stays the data library's own.
std::string missingPath(const std::string& pointsPath);

// What the reports of a points file opened from pointsPath say of its missing landmarks, read
// from missingPath(pointsPath): nothing when there is no such file (or pointsPath is "-").
// Refused when the file is not such a table or does not describe dataset: an estimate that is
// not the point of its individual there, a landmark beyond the individual's, a key left out that
// the dataset holds.
struct MissingRecord {
    std::string path;  // where it was read
    missing::Summary summary;
    // The landmarks estimated, as the data library keys their individuals ("0.P.F.I") and
    // numbers their points (from 0), in the order of the table.
    std::vector<std::pair<std::string, std::size_t>> estimated;
};
std::optional<MissingRecord> readMissingRecord(const std::string& pointsPath, const T_MetaPopulation& dataset);
// The same for a dataset of either dimension, checked against its table of that dimension.
std::optional<MissingRecord> readMissingRecord(const std::string& pointsPath, const LandmarkDataset& dataset);

// One line for a file the data library refused: what it looks like (LF line ends, a byte-order
// mark, a TPS, NTS, Morphologika or CSV file) and how to convert it; nothing when none applies.
// head is the start of the file as it was read (kHintBytes of it), never read again: the input
// may have been a pipe.
inline constexpr std::size_t kHintBytes = 64 * 1024;
std::optional<std::string> openHint(const std::string& path, std::string_view head);

// --- Wireframe links ----------------------------------------------------------------------------

// The links a 3-D picture joins its landmarks by: one pair of landmark numbers (from 1) a line,
// "A B", "A,B", "A;B" or "A<TAB>B"; blank lines and lines starting with "#" are read past, and a
// first line of two words that are no numbers ("from,to") is a header. Refused, with the file and
// the line: a line of another form, a number outside 1..32767, a landmark joined to itself, no
// link at all, lines of more than 256 characters, more than 2^20 links or 16 MiB. name names the
// text in the refusals; readLinksFile reads a file (or a pipe) once.
std::vector<std::pair<int, int>> readLinks(std::string_view text, const std::string& name);
std::vector<std::pair<int, int>> readLinksFile(const std::string& path);

// --- Tables of the specimens for the genetics ------------------------------------------------------

// The most bytes a covariate or marker table may hold, and the most rows and columns.
inline constexpr std::size_t kMostTableBytes = 256u << 20;
inline constexpr std::size_t kMostTableRows = 1000000, kMostTableColumns = 100000;

// A table of the specimens (CSV or TSV, separator as for imported tables, a header line): one
// row per specimen, keyed by its column "key" ("P.F.I", as the import's groups table and the CSV
// export write it) or by its columns "population", "family" and "individual"; every other column
// a covariate (numbers or levels, mv::covariateColumns). Refused: no key, a key twice, a row of
// another length, more than the bounds above.
mv::CovariateTable readCovariateTable(const Input& input);

// Neutral marker genotypes of diploid individuals, a table defined here: CSV or TSV (separator as
// above), its header "population" (or "key") then one name per locus, each further line one
// individual: its population (a number P, or the key P.F.I of a specimen of that population) and
// at each locus its genotype, two allele names joined by "/" (120/124, A/T), or NA, "-", "?",
// "0/0" or nothing when it was not typed. An allele name is 1 to 32 characters, none a blank,
// "/", a quote or the separator. Populations are taken in order of first appearance; a locus may
// have at most 255 alleles. Refused, naming the file and the line: a header without loci, a locus
// named twice, a row of another length, a population that is no number or key, a genotype that
// is neither of the above or has one allele missing, more than the bounds above.
mv::MarkerData readMarkerTable(const Input& input);

// The same from a file (or standard input for "-"), read no further than the size bound.
mv::CovariateTable readCovariateFile(const std::string& path);
mv::MarkerData readMarkerFile(const std::string& path);

// --- Export ---------------------------------------------------------------------------------------

// Writes each (path, text) through a temporary file, renamed over the path once every file is
// written; refused when a path is one of inputs or cannot be written.
void writeOutputs(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::vector<std::string>& inputs = {});

// True when the two paths name the same file (an existing one, or the same place).
bool samePath(const std::string& a, const std::string& b);
// Refuses path when it names one of inputs: an output never replaces what it was made from.
void requireNotAnInput(const std::string& path, const std::vector<std::string>& inputs);

// The shortest text that reads back to the same double, "." as its decimal point.
std::string shortestText(double x);

// The landmark dataset as TPS: per individual "LM=k", its coordinates and "ID=P.F.I". With
// aligned (a configuration per individual, k x 2, shaped as the dataset), those coordinates.
// With curvePoints (tpsCurves), the landmarks after the fixed ones go out as the CURVES= blocks
// of those sizes, "LM=" counting the fixed ones alone.
std::string tpsText(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* aligned = nullptr,
                    const std::vector<int>& curvePoints = {});
// The same for a 3-D dataset: "LM3=k" and "x y z" lines; aligned configurations are k x 3.
std::string tpsText(const LandmarkDataset& dataset, const std::vector<T_MorfoPop>* aligned = nullptr,
                    const std::vector<int>& curvePoints = {});

// The landmarks as a wide CSV table: one row per individual, population, family, individual, key,
// then x1, y1, (z1,) x2, ... With aligned, those coordinates.
std::string landmarksCsv(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* aligned = nullptr);
std::string landmarksCsv(const LandmarkDataset& dataset, const std::vector<T_MorfoPop>* aligned = nullptr);

// The sizes of the TPS curves that give the curves of notes as import reads them back (each
// CURVES= block an open curve after the fixed landmarks, its interior points sliding): the curves
// open, one after another after the fixed landmarks up to the last of the landmarks, their
// interior points the sliders. Nothing when there are no curves or they are not of that form.
std::optional<std::vector<int>> tpsCurves(const DataNotes& notes, int landmarks);

// The landmark dataset as a points file open reads: the marker ("[KERVANO-POINTS-3D]" for a 3-D
// dataset), then per individual its key "P.F.I" and its coordinates, CR LF line ends.
std::string pointsFileText(const T_MetaPopulation& dataset);
std::string pointsFileText(const LandmarkDataset& dataset);

// What the values of a phenotype dataset are, for their column names.
enum class ValueKind {
    Values,         // value1, value2, ...
    CentroidSize,   // CS
    RelativeWarps,  // RW1, RW2, ...
    Uniform,        // U1, U2
};
std::string valueName(ValueKind kind, std::size_t position);

// One row per individual: population, family, individual, key, then its values (NA where an
// individual has fewer than the most).
std::string valuesCsv(const T_MetaPhenoPop& dataset, ValueKind kind);

// One row per score axis (the first axes of singularValues): its name, singular value, percentage
// of the total squared singular values, cumulative percentage.
std::string axesCsv(ValueKind kind, const std::vector<double>& singularValues, std::size_t axes);

// A nested ANOVA run as a table: one row per population and one pooled row ("all"), with the
// individuals, families, degrees of freedom, mean squares, components, F ratios, heritability and
// QST, and flags for a negative component and an estimate outside 0-1. NA where a figure does not
// apply (the pooled figures of a single population).
struct AnovaCsv {
    std::string design;  // "half" or "full"
    std::string trait;   // the value analysed, as valueName names it
    const T_MetaPhenoPop& dataset;
    const T_AnovaTable& table;
    const T_PopulationAnova& populations;
    const T_MetaPopAnova& all;
    std::optional<double> pooledHeritability;
};
std::string anovaCsv(const AnovaCsv& run);

// "A.axes.csv" beside "A.csv".
std::string axesPath(const std::string& csvPath);

}  // namespace kervano::exchange
