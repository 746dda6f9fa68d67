#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

#include "cli.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The individuals of phenotype dataset 0, in its order, with their number of values.
using Census = std::vector<std::pair<std::string, std::size_t>>;

Census phenotypeCensus(const T_MetaData& store) {
    Census c;
    if (!store.MetaPhenoPop.empty())
        for (const auto& pop : store.MetaPhenoPop[0].PhenoPop)
            for (const auto& fam : pop.PhenoFam)
                for (const auto& ind : fam.PhenoIndiv) c.emplace_back(ind.Key, ind.Phenotypes.size());
    return c;
}

// An array of a tree with what its elements are called.
template <class T>
std::pair<const std::vector<T>&, const char*> named(const std::vector<T>& elements, const char* name) {
    return {elements, name};
}

// Where dataset 0 of a tree holds as many elements as a 16-bit count allows ("individual 1.2.1
// holds 32767 values"), or empty: a reader that stopped on "Overflow" had one more to file there.
template <class Dataset, class Children>
std::string fullArrayOf(const std::vector<Dataset>& datasets, Children children) {
    const auto full = [](std::size_t n) { return n >= static_cast<std::size_t>(kInt16Max); };
    const auto key = [](const std::string& k) { return k.substr(k.find('.') + 1); };
    if (datasets.empty()) return {};
    const auto& [pops, popName] = children(datasets[0]);
    if (full(pops.size())) return "the dataset holds 32767 " + std::string(popName);
    for (const auto& pop : pops) {
        const auto& [fams, famName] = children(pop);
        if (full(fams.size())) return "population " + key(pop.Key) + " holds 32767 " + famName;
        for (const auto& fam : fams) {
            const auto& [inds, indName] = children(fam);
            if (full(inds.size())) return "family " + key(fam.Key) + " holds 32767 " + indName;
            for (const auto& ind : inds) {
                const auto& [values, valueName] = children(ind);
                if (full(values.size())) return "individual " + key(ind.Key) + " holds 32767 " + valueName;
            }
        }
    }
    return {};
}

std::string fullArray(const T_MetaData& store) {
    struct Landmarks {
        auto operator()(const T_MetaPopulation& d) const { return named(d.Population, "populations"); }
        auto operator()(const T_Population& p) const { return named(p.Family, "families"); }
        auto operator()(const T_Family& f) const { return named(f.Individual, "individuals"); }
        auto operator()(const T_Individual2& i) const { return named(i.Points, "points"); }
    };
    struct Phenotypes {
        auto operator()(const T_MetaPhenoPop& d) const { return named(d.PhenoPop, "populations"); }
        auto operator()(const T_PhenoPop& p) const { return named(p.PhenoFam, "families"); }
        auto operator()(const T_PhenoFam& f) const { return named(f.PhenoIndiv, "individuals"); }
        auto operator()(const T_PhenoIndiv2& i) const { return named(i.Phenotypes, "values"); }
    };
    std::string full = fullArrayOf(store.MetaPopulation, Landmarks{});
    return full.empty() ? fullArrayOf(store.MetaPhenoPop, Phenotypes{}) : full;
}

// The table of missing landmarks beside a points file just opened: what every later report of
// the landmark data says. A table that does not describe the file is left out, with a warning.
void noteMissing(Session& s, const std::string& file) {
    const LandmarkDataset* space = s.data.LandmarkDimension("0") == 3 ? s.data.SpaceDatasetView("0") : nullptr;
    const T_MetaPopulation* plane = space ? nullptr : s.data.DatasetView("0");
    if (!space && !plane) return;
    try {
        const auto record = space ? exchange::readMissingRecord(file, *space) : exchange::readMissingRecord(file, *plane);
        if (!record || record->summary.empty()) return;
        for (const missing::Tally& t : record->summary.tallies) s.landmarksMissing.add(t.method, t.landmarks, t.specimens);
        s.estimatedLandmarks.insert(s.estimatedLandmarks.end(), record->estimated.begin(), record->estimated.end());
        s.out << file << ": " << missing::headerLine(record->summary) << ", as " << record->path << " lists them\n";
    } catch (const exchange::ExchangeError& e) {
        s.err << "kervano: open: warning: " << e.what() << "; the reports will not say which landmarks were estimated\n";
    }
}

// The name "-" is standard input; messages and the data tree call it so.
constexpr const char* kStandardInputName = "standard input";

// Loads one input, opened once and read once through one stream whatever it is (a file, a pipe,
// a FIFO, standard input); head receives its first bytes, for the hint on a refused file.
i16 load(Session& s, const std::string& file, std::string& head, T_MetaData& partial) {
    const bool standardInput = file == "-";
    std::optional<TextReader> in;
    try {
        in.emplace(standardInput ? ByteSource::standardInput() : ByteSource::open(file));
        head = in->peek(exchange::kHintBytes);
    } catch (const RuntimeError&) {
        // Refused below as the window refuses a file it cannot read; what was read stays.
    }
    i16 kind = filekind::Unknown;
    s.data.LoadDataStream(in ? &*in : nullptr, standardInput ? kStandardInputName : file, kind, true, &partial);
    return kind;
}

// Takes in the replicate measurements the groups table beside a points file gives, when it gives
// any: false, with the reason on the error stream, when the table cannot be read.
bool takeReplicates(Session& s, const std::string& file) {
    std::optional<ReplicateRecord> record;
    try {
        record = exchange::replicatesBeside(file);
    } catch (const exchange::ExchangeError& e) {
        s.err << "kervano: open: " << e.what() << "; the replicate measurements of " << escapedText(file)
              << " were not read\n";
        return false;
    }
    if (!record || record->empty()) return true;
    std::set<std::pair<std::string, std::string>> individuals;  // (family "P.F", label)
    for (const auto& [key, individual] : record->individualOf) {
        individuals.emplace(key.substr(0, key.rfind('.')), individual);
        s.replicates.individualOf[key] = individual;
    }
    s.replicates.source += (s.replicates.source.empty() ? "" : " and ") + record->source;
    s.out << record->source << ": replicate measurements, " << record->individualOf.size() << " specimens of "
          << individuals.size() << (individuals.size() == 1 ? " individual" : " individuals") << "\n";
    return true;
}

std::string checkOpen(const StepOptions& options) {
    if (options.positionals().empty()) return "open: name at least one data file";
    return {};
}

int runOpen(Session& s, const StepOptions& options) {
    int status = kExitOk;
    for (const auto& file : options.positionals()) {
        const LandmarkCensus points = landmarkCensus(s.data.store());
        const Census values = phenotypeCensus(s.data.store());
        const std::vector<std::string> unmatched = phenotypeKeysWithoutLandmarks(s.data.store());
        const std::string fullBefore = fullArray(s.data.store());
        std::string head;
        T_MetaData partial;  // what a refused file had filed when the reader stopped
        const i16 kind = load(s, file, head, partial);
        s.inputs.push_back(file);
        s.aligned.clear();  // the landmark data may have changed: no fit stands for it any more
        switch (kind) {
            case filekind::Points:
                s.out << file << (s.data.LandmarkDimension("0") == 3 ? ": landmark points (3-D)\n" : ": landmark points\n");
                noteMissing(s, file);
                if (!takeReplicates(s, file)) status = kExitFailed;
                break;
            case filekind::Phenotypes:
                s.out << file << ": phenotypes\n";
                s.phenotypeName = "phenotype";
                break;
            default:
                s.out << file << ": not loaded\n";
                status = kExitFailed;
                if (const std::string full = fullArray(partial); !full.empty() && full != fullBefore)
                    s.err << "kervano: open: " << escapedText(file) << ": " << full
                          << ", the most a 16-bit count allows; the file has more\n";
                else if (const auto hint = exchange::openHint(file, head))
                    s.err << "kervano: open: " << *hint << "\n";
        }
        const Census valuesNow = phenotypeCensus(s.data.store());
        if (valuesNow != values) s.valueKind = exchange::ValueKind::Values;
        // Data read from a file are no longer those the notes were about (a file that failed part
        // way may have filed some of its data too); what became of missing landmarks stays true
        // of the specimens it was said of.
        if (kind == filekind::Points || landmarkCensus(s.data.store()) != points) s.landmarkNotes = {};
        missing::noteMissing(s.landmarkNotes, s.landmarksMissing);
        if (kind == filekind::Phenotypes || valuesNow != values)
            s.phenotypeNotes = missing::notesKeptOnMerge(s.phenotypeNotes);
        // Values of the same individuals in several phenotypes files are the usual way to add
        // traits; landmarks of one individual in two points files are a mistake.
        const std::string shared =
            kind == filekind::Points ? firstGrownIndividual(points, landmarkCensus(s.data.store())) : std::string();
        if (!shared.empty()) s.err << "kervano: open: warning: " << sharedKeyWarning(file, shared) << "\n";
        // Phenotypes of specimens the landmark data do not have, said once for each new state.
        if (const auto left = phenotypeKeysWithoutLandmarks(s.data.store()); !left.empty() && left != unmatched)
            s.err << "kervano: open: warning: " << unmatchedKeysWarning(file, left) << "\n";
    }
    return status;
}

}  // namespace

StepDefinition openStep() {
    return {
        .name = "open",
        .synopsis = "open FILE...            load landmark-points and phenotypes files",
        .help = "Usage: kervano open FILE...\n"
                "Loads each file as the desktop does when the user opens it: the file's first line selects\n"
                "the reader ([KERVANO-POINTS], [KERVANO-POINTS-3D] or [KERVANO-PHENOTYPES]) and the file is\n"
                "merged into dataset 0 of the landmark or phenotype tree. Prints one line per file: its name\n"
                "and the kind read, or \"not loaded\". A file is loaded whole or not at all: one that fails\n"
                "part-way leaves the data exactly as they were before it. The landmarks of the points files\n"
                "opened are all 2-D or all 3-D.\n"
                "FILE - is standard input. Each file is read once, from its first line on, so a pipe\n"
                "(<(zcat data.txt.gz)), a named pipe or standard input loads as the file itself would.\n"
                "A points file FILE.txt with FILE.groups.csv beside it that gives replicate measurements (import\n"
                "--replicate) brings them along, for procanova; the line FILE.groups.csv: replicate\n"
                "measurements says how many.\n"
                "A points file with the table OUT.missing.csv beside it (written by import) has estimated\n"
                "landmarks or specimens left out: open says so, and every report of the data says it too.\n",
        .maxPositionals = -1,
        .checkArgs = checkOpen,
        .run = runOpen,
        .positionalsAreInputs = true,
    };
}

}  // namespace kervano::cli
