#pragma once
// Small data stores for the window commands: landmark and phenotype trees of any design.
#include <string>

#include "global/global.h"

namespace kervano::test_support {

// A landmark dataset of populations x families x individuals, k landmarks each, on a shape that
// varies a little from one individual to the next.
inline T_MetaPopulation landmarkDataset(int populations, int families, int individuals, int k = 5) {
    T_MetaPopulation ds;
    ds.Key = "0";
    int serial = 0;
    for (int p = 1; p <= populations; ++p) {
        T_Population pop;
        pop.Key = "0." + std::to_string(p);
        for (int f = 1; f <= families; ++f) {
            T_Family fam;
            fam.Key = pop.Key + "." + std::to_string(f);
            for (int i = 1; i <= individuals; ++i) {
                T_Individual2 ind;
                ind.Key = fam.Key + "." + std::to_string(i);
                ++serial;
                for (int l = 0; l < k; ++l) {
                    const double wobble = 0.01 * ((serial * 7 + l * 3) % 11) + 0.002 * p * l;
                    ind.Points.push_back({l * 1.0 + wobble, (l * l) % 7 * 1.0 + 0.5 * wobble * (f % 3)});
                }
                fam.Individual.push_back(ind);
            }
            pop.Family.push_back(fam);
        }
        ds.Population.push_back(pop);
    }
    return ds;
}

// A phenotype dataset of the same design with values values per individual.
inline T_MetaPhenoPop phenotypeDataset(int populations, int families, int individuals, int values = 1,
                                       const std::string& tipo = "") {
    T_MetaPhenoPop ds;
    ds.Key = "0";
    ds.Tipo = tipo;
    int serial = 0;
    for (int p = 1; p <= populations; ++p) {
        T_PhenoPop pop;
        pop.Key = "0." + std::to_string(p);
        for (int f = 1; f <= families; ++f) {
            T_PhenoFam fam;
            fam.Key = pop.Key + "." + std::to_string(f);
            for (int i = 1; i <= individuals; ++i) {
                T_PhenoIndiv2 ind;
                ind.Key = fam.Key + "." + std::to_string(i);
                ++serial;
                for (int v = 0; v < values; ++v) ind.Phenotypes.push_back({(f * 1.5 + (serial % 5) * 0.25) * (v + 1)});
                fam.PhenoIndiv.push_back(ind);
            }
            pop.PhenoFam.push_back(fam);
        }
        ds.PhenoPop.push_back(pop);
    }
    return ds;
}

inline void putStore(IKERVANO_DATA& data, std::vector<T_MetaPopulation> landmarks,
                     std::vector<T_MetaPhenoPop> phenotypes = {}, const std::string& fileName = "") {
    T_MetaData store;
    store.MetaPopulation = std::move(landmarks);
    store.MetaPhenoPop = std::move(phenotypes);
    store.FileName = fileName;
    data.putMetaData(Variant(store));
}

}  // namespace kervano::test_support
