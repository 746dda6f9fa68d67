#pragma once
// A breeding population simulated over discrete generations, and scores simulated on it with a
// known G and R: what the recovery tests and the benchmarks fit. Founders form the first
// generation; in each later one, dams drawn from the females and sires from the males of the
// generation before each have a fixed number of offspring and dams, so half sibs, full sibs and,
// over the generations, inbreeding follow. Ids are specimen keys (1.F.I, families of 1000).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "genetics/animal/animal.h"
#include "genetics/animal/relationship.h"

namespace kervano::testing {

struct SimulatedPedigree {
    std::vector<std::string> ids;
    std::vector<int> sire, dam;  // parents come first
};

inline std::string simulatedKey(int index) {
    return "1." + std::to_string(1 + index / 1000) + "." + std::to_string(1 + index % 1000);
}

inline SimulatedPedigree breedingPedigree(int animals, int generations, int damsPerSire, int offspringPerDam, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    SimulatedPedigree s;
    const int size = animals / generations;
    std::vector<int> male;
    for (int g = 0; g < generations; ++g) {
        const int first = static_cast<int>(s.ids.size()), count = g + 1 == generations ? animals - first : size;
        std::vector<int> sires, dams;
        if (g > 0) {
            const int before = first - size;
            for (int i = before; i < first; ++i) (male[static_cast<std::size_t>(i)] ? sires : dams).push_back(i);
            std::shuffle(sires.begin(), sires.end(), random);
            std::shuffle(dams.begin(), dams.end(), random);
            const int damCount = std::max(1, std::min<int>(static_cast<int>(dams.size()), count / offspringPerDam));
            dams.resize(static_cast<std::size_t>(damCount));
            sires.resize(static_cast<std::size_t>(std::max(1, std::min<int>(static_cast<int>(sires.size()), damCount / damsPerSire))));
        }
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            s.ids.push_back(simulatedKey(i));
            male.push_back(static_cast<int>(random() & 1u));
            if (g == 0) {
                s.sire.push_back(-1);
                s.dam.push_back(-1);
            } else {
                const int d = (k / offspringPerDam) % static_cast<int>(dams.size());
                s.dam.push_back(dams[static_cast<std::size_t>(d)]);
                s.sire.push_back(sires[static_cast<std::size_t>(d % static_cast<int>(sires.size()))]);
            }
        }
    }
    return s;
}

inline std::string csvOf(const SimulatedPedigree& s) {
    std::string text = "id,sire,dam\n";
    text.reserve(s.ids.size() * 32);
    for (std::size_t i = 0; i < s.ids.size(); ++i)
        text += s.ids[i] + "," + (s.sire[i] < 0 ? "0" : s.ids[static_cast<std::size_t>(s.sire[i])]) + "," +
                (s.dam[i] < 0 ? "0" : s.ids[static_cast<std::size_t>(s.dam[i])]) + "\n";
    return text;
}

// Scores of every animal: breeding values a_i = (a_s + a_d) / 2 + Mendelian sampling with
// covariance D_i G (D_i from the parents' inbreeding), residuals with covariance R, and score t
// offset by 10 t. A shape-score dataset keyed as the pedigree.
inline T_MetaPhenoPop simulatedScores(const SimulatedPedigree& s, const Eigen::MatrixXd& G, const Eigen::MatrixXd& R,
                                      std::uint64_t seed) {
    const int q = static_cast<int>(s.ids.size()), p = static_cast<int>(G.rows());
    am::Genealogy genealogy{s.sire, s.dam, {}};
    for (int i = 0; i < q; ++i) genealogy.order.push_back(i);
    const am::Relationship rel = am::relationship(genealogy);
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal;
    const Eigen::MatrixXd lg = G.llt().matrixL(), lr = R.llt().matrixL();
    Eigen::MatrixXd a(q, p);
    T_MetaPhenoPop d;
    d.Key = "0";
    d.Tipo = kScoreDatasetType;
    d.PhenoPop.push_back({"0.1", {}});
    for (int i = 0; i < q; ++i) {
        Eigen::VectorXd z(p), w(p);
        for (int t = 0; t < p; ++t) z[t] = normal(random);
        for (int t = 0; t < p; ++t) w[t] = normal(random);
        a.row(i) = (std::sqrt(rel.mendelian[static_cast<std::size_t>(i)]) * (lg * z)).transpose();
        if (s.sire[static_cast<std::size_t>(i)] >= 0) a.row(i) += 0.5 * a.row(s.sire[static_cast<std::size_t>(i)]);
        if (s.dam[static_cast<std::size_t>(i)] >= 0) a.row(i) += 0.5 * a.row(s.dam[static_cast<std::size_t>(i)]);
        const Eigen::VectorXd e = lr * w;
        if (i % 1000 == 0) d.PhenoPop[0].PhenoFam.push_back({"0.1." + std::to_string(1 + i / 1000), {}});
        T_PhenoIndiv2 ind;
        ind.Key = "0." + s.ids[static_cast<std::size_t>(i)];
        for (int t = 0; t < p; ++t) ind.Phenotypes.push_back({10.0 * t + a(i, t) + e[t]});
        d.PhenoPop[0].PhenoFam.back().PhenoIndiv.push_back(std::move(ind));
    }
    return d;
}

}  // namespace kervano::testing
