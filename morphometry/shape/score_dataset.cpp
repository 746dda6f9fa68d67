// The score dataset handed back by the relative warp and uniform-component analyses.
#include "shape_internal.h"

namespace kervano::shape_detail {

// Rebuilds the dataset's nesting of populations, families and individuals, copying the key at each
// level, and fills the phenotypes from successive rows of the score matrix. A single running row
// number ties the two together, so the rows must stand in the nested order that
// configurationsInOrder follows.
T_MetaPhenoPop scoreDataset(const T_MetaPopulation& dataset, const Matrix& scores, int columns) {
    T_MetaPhenoPop out;
    out.Key = dataset.Key;
    out.PhenoPop.resize(dataset.Population.size());
    int row = 0;
    for (std::size_t a = 0; a < dataset.Population.size(); ++a) {
        const T_Population& pop = dataset.Population[a];
        T_PhenoPop& ppop = out.PhenoPop[a];
        ppop.Key = pop.Key;
        ppop.PhenoFam.resize(pop.Family.size());
        for (std::size_t b = 0; b < pop.Family.size(); ++b) {
            const T_Family& fam = pop.Family[b];
            T_PhenoFam& pfam = ppop.PhenoFam[b];
            pfam.Key = fam.Key;
            pfam.PhenoIndiv.resize(fam.Individual.size());
            for (std::size_t d = 0; d < fam.Individual.size(); ++d) {
                T_PhenoIndiv2& ind = pfam.PhenoIndiv[d];
                ind.Key = fam.Individual[d].Key;
                ind.Phenotypes.resize(static_cast<std::size_t>(columns));
                for (int m = 0; m < columns; ++m) ind.Phenotypes[static_cast<std::size_t>(m)].Value = scores.at(row, m);
                // The row number carries on across families and populations: after a first family
                // of 3 individuals, the next family starts at row 3.
                ++row;
            }
        }
    }
    return out;
}

}  // namespace kervano::shape_detail
