#include <map>
#include <optional>
#include <ostream>

#include "cli.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The individuals of dataset 0 of a tree, in its order, with their number of points or values.
using Census = std::vector<std::pair<std::string, std::size_t>>;

Census landmarkCensus(const T_MetaData& store) {
    Census c;
    if (!store.MetaPopulation.empty())
        for (const auto& pop : store.MetaPopulation[0].Population)
            for (const auto& fam : pop.Family)
                for (const auto& ind : fam.Individual) c.emplace_back(ind.Key, ind.Points.size());
    return c;
}

Census phenotypeCensus(const T_MetaData& store) {
    Census c;
    if (!store.MetaPhenoPop.empty())
        for (const auto& pop : store.MetaPhenoPop[0].PhenoPop)
            for (const auto& fam : pop.PhenoFam)
                for (const auto& ind : fam.PhenoIndiv) c.emplace_back(ind.Key, ind.Phenotypes.size());
    return c;
}

// The first individual, in the order of the tree, that held data before and was given more: the
// reader merged an individual of the new file into it. Its key as files write it ("1.2.3").
std::string firstShared(const Census& before, const Census& after) {
    const std::map<std::string, std::size_t> was(before.begin(), before.end());
    for (const auto& [key, count] : after)
        if (const auto it = was.find(key); it != was.end() && count > it->second) return key.substr(key.find('.') + 1);
    return {};
}

// The name "-" is standard input; messages and the data tree call it so.
constexpr const char* kStandardInputName = "standard input";

// Loads one input, opened once and read once through one stream whatever it is (a file, a pipe,
// a FIFO, standard input); head receives its first bytes, for the hint on a refused file.
i16 load(Session& s, const std::string& file, std::string& head) {
    const bool standardInput = file == "-";
    std::optional<TextReader> in;
    try {
        in.emplace(standardInput ? ByteSource::standardInput() : ByteSource::open(file));
        head = in->peek(exchange::kHintBytes);
    } catch (const RuntimeError&) {
        // Refused below as the window refuses a file it cannot read; what was read stays.
    }
    i16 kind = filekind::Unknown;
    s.data.LoadDataStream(in ? &*in : nullptr, standardInput ? kStandardInputName : file, kind, true);
    return kind;
}

}  // namespace

std::string checkOpen(const StepOptions& options) {
    if (options.positionals().empty()) return "open: name at least one data file";
    return {};
}

int runOpen(Session& s, const StepOptions& options) {
    int status = kExitOk;
    for (const auto& file : options.positionals()) {
        const Census points = landmarkCensus(s.data.store());
        const Census values = phenotypeCensus(s.data.store());
        std::string head;
        const i16 kind = load(s, file, head);
        s.inputs.push_back(file);
        s.aligned.clear();  // the landmark data may have changed: no fit stands for it any more
        switch (kind) {
            case filekind::Points: s.out << file << ": landmark points\n"; break;
            case filekind::Phenotypes:
                s.out << file << ": phenotypes\n";
                s.phenotypeName = "phenotype";
                break;
            default:
                s.out << file << ": not loaded\n";
                status = kExitFailed;
                if (const auto hint = exchange::openHint(file, head)) s.err << "kervano: open: " << *hint << "\n";
        }
        const Census valuesNow = phenotypeCensus(s.data.store());
        if (valuesNow != values) s.valueKind = exchange::ValueKind::Values;
        // Values of the same individuals in several phenotypes files are the usual way to add
        // traits; landmarks of one individual in two points files are a mistake.
        const std::string shared =
            kind == filekind::Points ? firstShared(points, landmarkCensus(s.data.store())) : std::string();
        if (!shared.empty())
            s.err << "kervano: open: warning: " << file << " has the key " << shared
                  << " of data opened before it, and the reader added its landmarks"
                  << " to that individual's; give the individuals of each file keys of their own\n";
    }
    return status;
}

}  // namespace kervano::cli
