#pragma once
// Small helpers of the ANOVA tests: datasets written as nested lists of values, a fresh folder
// per test, whole-file reading.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "global/records.h"

#include "tests/support/scratch_dir.h"

namespace kervano::testing {

// values[population][family][individual] = the individual's phenotypes.
using Values = std::vector<std::vector<std::vector<std::vector<double>>>>;
// One phenotype per individual.
using Column = std::vector<std::vector<std::vector<double>>>;

// parent + "." + number, built by appending (GCC 12 misreads "x" + std::string under -O2).
inline std::string childKey(const std::string& parent, std::size_t number) {
    std::string key = parent;
    key += '.';
    key += std::to_string(number);
    return key;
}

inline T_MetaPhenoPop datasetOf(const Values& values, const std::string& tipo = "") {
    T_MetaPhenoPop d;
    d.Key = "0";
    d.Tipo = tipo;
    for (std::size_t p = 0; p < values.size(); ++p) {
        T_PhenoPop pop;
        pop.Key = childKey("0", p + 1);
        for (std::size_t f = 0; f < values[p].size(); ++f) {
            T_PhenoFam fam;
            fam.Key = childKey(pop.Key, f + 1);
            for (std::size_t i = 0; i < values[p][f].size(); ++i) {
                T_PhenoIndiv2 ind;
                ind.Key = childKey(fam.Key, i + 1);
                for (double v : values[p][f][i]) ind.Phenotypes.push_back({v});
                fam.PhenoIndiv.push_back(std::move(ind));
            }
            pop.PhenoFam.push_back(std::move(fam));
        }
        d.PhenoPop.push_back(std::move(pop));
    }
    return d;
}

inline T_MetaPhenoPop datasetOf(const Column& column, const std::string& tipo = "") {
    Values values;
    for (const auto& pop : column) {
        values.emplace_back();
        for (const auto& fam : pop) {
            values.back().emplace_back();
            for (double v : fam) values.back().back().push_back({v});
        }
    }
    return datasetOf(values, tipo);
}

using test_support::readBytes;
using test_support::ScratchDir;
using test_support::writeBytes;

}  // namespace kervano::testing
