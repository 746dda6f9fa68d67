#pragma once
// Find-or-add filing of points and phenotype values into dataset D of a tree.
//
// Each level is searched for the first element whose Key equals the wanted key (exact, case-
// sensitive); a missing population is added with its family and individual, a missing family
// with its individual, a missing individual with no values, always at the end of its array.
// A store put through MetaData may hold duplicate keys: the first one is the one filled.
//
// The searches go through per-read hash indexes (key -> first index) built from what the
// dataset already holds and kept up to date on every append; as elements are only ever
// appended, the first match of a key never moves once found. The position of the last
// individual filed is cached, so consecutive values of one individual cost no search at all.
//
// Arrays hold at most 32 767 elements: filing beyond that is "Overflow", and nothing is added.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "records.h"
#include "platform/platform.h"

namespace kervano {

// Key -> index of the first element holding it.
class FirstMatchIndex {
public:
    template <class Record>
    void build(const std::vector<Record>& items) {
        map_.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) map_.try_emplace(items[i].Key, static_cast<int>(i));
    }
    // The first index holding key, or -1.
    int find(const std::string& key) const {
        const auto it = map_.find(key);
        return it == map_.end() ? -1 : it->second;
    }
    // Records that key was appended at index; an earlier element with the key keeps precedence.
    void appended(const std::string& key, int index) { map_.try_emplace(key, index); }

private:
    std::unordered_map<std::string, int> map_;
};

// How each tree names its levels.
struct LandmarkLevels {
    using Dataset = T_MetaPopulation;
    using Pop = T_Population;
    using Fam = T_Family;
    using Indiv = T_Individual2;
    static std::vector<Pop>& pops(Dataset& d) { return d.Population; }
    static std::vector<Fam>& fams(Pop& p) { return p.Family; }
    static std::vector<Indiv>& indivs(Fam& f) { return f.Individual; }
};

struct SpaceLandmarkLevels {
    using Dataset = LandmarkDataset;
    using Pop = LandmarkPopulation;
    using Fam = LandmarkFamily;
    using Indiv = LandmarkIndividual;
    static std::vector<Pop>& pops(Dataset& d) { return d.Population; }
    static std::vector<Fam>& fams(Pop& p) { return p.Family; }
    static std::vector<Indiv>& indivs(Fam& f) { return f.Individual; }
};

struct PhenotypeLevels {
    using Dataset = T_MetaPhenoPop;
    using Pop = T_PhenoPop;
    using Fam = T_PhenoFam;
    using Indiv = T_PhenoIndiv2;
    static std::vector<Pop>& pops(Dataset& d) { return d.PhenoPop; }
    static std::vector<Fam>& fams(Pop& p) { return p.PhenoFam; }
    static std::vector<Indiv>& indivs(Fam& f) { return f.PhenoIndiv; }
};

// Room for one more element without giving up geometric growth.
template <class V>
void reserveOneMore(V& v) {
    if (v.size() == v.capacity()) v.reserve(v.size() < 8 ? 8 : 2 * v.size());
}

// "Overflow" when an array of count elements cannot take one more.
inline void requireRoomForOne(std::size_t count) {
    if (count >= static_cast<std::size_t>(kInt16Max)) raise(err::Overflow);
}

// Files into one dataset for the length of one read. The dataset must outlive the builder and
// must not be changed by anything else meanwhile.
template <class Levels>
class TreeBuilder {
public:
    using Dataset = typename Levels::Dataset;
    using Pop = typename Levels::Pop;
    using Fam = typename Levels::Fam;
    using Indiv = typename Levels::Indiv;

    TreeBuilder(Dataset& dataset, i16 d) : dataset_(dataset), prefix_(std::to_string(d) + ".") {
        pops_.build(Levels::pops(dataset_));
        popLevels_.resize(Levels::pops(dataset_).size());
    }

    // The individual (p, f, i), created with its family and population when they are missing.
    Indiv& individual(i16 p, i16 f, i16 i) {
        if (!cached_ || p != p_ || f != f_ || i != i_) locate(p, f, i);
        return Levels::indivs(Levels::fams(Levels::pops(dataset_)[static_cast<std::size_t>(pop_)])
                                  [static_cast<std::size_t>(fam_)])[static_cast<std::size_t>(ind_)];
    }

private:
    struct PopLevel {
        FirstMatchIndex families;
        std::vector<std::unique_ptr<FirstMatchIndex>> individuals;  // one per family, built on demand
    };

    static Fam newFamily(std::string famKey, std::string indKey) {
        Fam fam;
        fam.Key = std::move(famKey);
        Levels::indivs(fam).emplace_back();
        Levels::indivs(fam).back().Key = std::move(indKey);
        return fam;
    }

    PopLevel& popLevel(int pop) {
        auto& level = popLevels_[static_cast<std::size_t>(pop)];
        if (!level) {
            level = std::make_unique<PopLevel>();
            auto& fams = Levels::fams(Levels::pops(dataset_)[static_cast<std::size_t>(pop)]);
            level->families.build(fams);
            level->individuals.resize(fams.size());
        }
        return *level;
    }

    FirstMatchIndex& individualIndex(PopLevel& level, Fam& fam, int famIndex) {
        auto& index = level.individuals[static_cast<std::size_t>(famIndex)];
        if (!index) {
            index = std::make_unique<FirstMatchIndex>();
            index->build(Levels::indivs(fam));
        }
        return *index;
    }

    void locate(i16 p, i16 f, i16 i) {
        cached_ = false;
        const std::string popKey = prefix_ + std::to_string(p);
        const std::string famKey = popKey + "." + std::to_string(f);
        const std::string indKey = famKey + "." + std::to_string(i);
        auto& pops = Levels::pops(dataset_);

        int pop = pops_.find(popKey);
        if (pop < 0) {
            requireRoomForOne(pops.size());
            Pop created;
            created.Key = popKey;
            Levels::fams(created).push_back(newFamily(famKey, indKey));
            reserveOneMore(popLevels_);  // so that the emplace below cannot fail
            pops.push_back(std::move(created));
            popLevels_.emplace_back();
            pop = static_cast<int>(pops.size()) - 1;
            pops_.appended(popKey, pop);
        }
        PopLevel& level = popLevel(pop);
        auto& fams = Levels::fams(pops[static_cast<std::size_t>(pop)]);

        int fam = level.families.find(famKey);
        if (fam < 0) {
            requireRoomForOne(fams.size());
            reserveOneMore(level.individuals);
            fams.push_back(newFamily(famKey, indKey));
            level.individuals.emplace_back();
            fam = static_cast<int>(fams.size()) - 1;
            level.families.appended(famKey, fam);
        }
        auto& family = fams[static_cast<std::size_t>(fam)];
        FirstMatchIndex& individuals = individualIndex(level, family, fam);
        auto& indivs = Levels::indivs(family);

        int ind = individuals.find(indKey);
        if (ind < 0) {
            requireRoomForOne(indivs.size());
            indivs.emplace_back();
            indivs.back().Key = indKey;
            ind = static_cast<int>(indivs.size()) - 1;
            individuals.appended(indKey, ind);
        }
        pop_ = pop;
        fam_ = fam;
        ind_ = ind;
        p_ = p;
        f_ = f;
        i_ = i;
        cached_ = true;
    }

    Dataset& dataset_;
    std::string prefix_;
    FirstMatchIndex pops_;
    std::vector<std::unique_ptr<PopLevel>> popLevels_;  // one per population, built on demand
    bool cached_ = false;
    i16 p_ = 0, f_ = 0, i_ = 0;
    int pop_ = 0, fam_ = 0, ind_ = 0;
};

using LandmarkTreeBuilder = TreeBuilder<LandmarkLevels>;
using SpaceLandmarkTreeBuilder = TreeBuilder<SpaceLandmarkLevels>;
using PhenotypeTreeBuilder = TreeBuilder<PhenotypeLevels>;

// Appends one point / one value to an individual: "Overflow" when it already holds 32 767.
inline void appendPoint(T_Individual2& individual, double x, double y) {
    requireRoomForOne(individual.Points.size());
    individual.Points.push_back({x, y});
}
inline void appendPoint(LandmarkIndividual& individual, const double (&xyz)[3]) {
    requireRoomForOne(static_cast<std::size_t>(individual.Points.rows()));
    individual.Points.appendRow(xyz, 3);
}
inline void appendPhenotype(T_PhenoIndiv2& individual, double value) {
    requireRoomForOne(individual.Phenotypes.size());
    individual.Phenotypes.push_back({value});
}

}  // namespace kervano
