// Small helpers shared by the 3-D analyses.
#include <cctype>
#include <cmath>
#include <cstddef>

#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano::shape3d_detail {

void refuse(const std::string& reason) { throw RuntimeError(err::InvalidCall, reason); }

Matrix toMatrix(const Eigen::Ref<const Eigen::MatrixXd>& m) {
    Matrix out(static_cast<int>(m.rows()), static_cast<int>(m.cols()));
    for (int i = 0; i < out.rows(); ++i)
        for (int j = 0; j < out.cols(); ++j) out(i, j) = m(i, j);
    return out;
}

Configuration configurationOf(const Matrix& m) {
    if (m.empty() || m.cols() != 3) refuse("A configuration of three-dimensional landmarks has three columns.");
    Configuration c(m.rows(), 3);
    for (int i = 0; i < m.rows(); ++i)
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(m(i, a))) refuse("The configuration has a coordinate that is not a finite number.");
            c(i, a) = m(i, a);
        }
    return c;
}

std::vector<T_MorfoPop> configurationTree(const LandmarkDataset& dataset, const RowMatrix& block, int k) {
    std::vector<T_MorfoPop> out(dataset.Population.size());
    int row = 0;
    for (std::size_t a = 0; a < dataset.Population.size(); ++a) {
        const LandmarkPopulation& pop = dataset.Population[a];
        out[a].MFam.resize(pop.Family.size());
        for (std::size_t b = 0; b < pop.Family.size(); ++b) {
            const LandmarkFamily& fam = pop.Family[b];
            std::vector<T_MorfoIndiv>& individuals = out[a].MFam[b].MIndiv;
            individuals.resize(fam.Individual.size());
            for (T_MorfoIndiv& ind : individuals) {
                ind.Matrixpoints.redim(k, 3);
                const double* x = block.row(row++).data();
                std::copy(x, x + 3 * k, ind.Matrixpoints.data().begin());
            }
        }
    }
    return out;
}

ProcrustesFit3d fitResult(const LandmarkDataset& dataset, const Configurations& configs, const Configuration& consensus,
                          int iterations) {
    ProcrustesFit3d fit;
    fit.aligned = configurationTree(dataset, configs.X, configs.k);
    fit.consensus = toMatrix(consensus);
    fit.iterations = iterations;
    return fit;
}

void subtractConsensus(Configurations& configs, const Configuration& consensus) {
    const Eigen::Map<const Eigen::RowVectorXd> c(consensus.data(), 3 * configs.k);
    configs.X.rowwise() -= c;
}

Eigen::MatrixXd coordinateBlocks(const Configurations& configs) {
    const int n = configs.n(), k = configs.k;
    Eigen::MatrixXd V(n, 3 * k);
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < k; ++i) V.col(a * k + i) = configs.X.col(3 * i + a);
    return V;
}

T_MetaPhenoPop scoreDataset3d(const LandmarkDataset& dataset, const Eigen::MatrixXd& scores) {
    T_MetaPhenoPop out;
    out.Key = dataset.Key;
    out.PhenoPop.resize(dataset.Population.size());
    Eigen::Index row = 0;
    for (std::size_t a = 0; a < dataset.Population.size(); ++a) {
        const LandmarkPopulation& pop = dataset.Population[a];
        T_PhenoPop& ppop = out.PhenoPop[a];
        ppop.Key = pop.Key;
        ppop.PhenoFam.resize(pop.Family.size());
        for (std::size_t b = 0; b < pop.Family.size(); ++b) {
            const LandmarkFamily& fam = pop.Family[b];
            T_PhenoFam& pfam = ppop.PhenoFam[b];
            pfam.Key = fam.Key;
            pfam.PhenoIndiv.resize(fam.Individual.size());
            for (std::size_t d = 0; d < fam.Individual.size(); ++d, ++row) {
                T_PhenoIndiv2& ind = pfam.PhenoIndiv[d];
                ind.Key = fam.Individual[d].Key;
                ind.Phenotypes.resize(static_cast<std::size_t>(scores.cols()));
                for (Eigen::Index m = 0; m < scores.cols(); ++m)
                    ind.Phenotypes[static_cast<std::size_t>(m)].Value = scores(row, m);
            }
        }
    }
    return out;
}

ProgressTask::~ProgressTask() {
    try {
        ui().progress(task_, -1, total_);
    } catch (...) {
        // A progress display that fails must not turn an ended task into a failure.
    }
}

}  // namespace kervano::shape3d_detail

namespace kervano {

std::string failureClause(const std::string& failure) {
    std::string clause = failure;
    if (!clause.empty() && clause.back() == '.') clause.pop_back();
    if (!clause.empty()) clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(clause[0])));
    return clause;
}

}  // namespace kervano
