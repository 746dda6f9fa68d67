// The landmark dataset of either dimension: conversions from and to the 2-D record, and the
// checked configurations of a 3-D dataset as one block.
#include <cmath>
#include <cstddef>
#include <string>

#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano {

namespace {

// The dataset's tree with every individual's points made by points(individual).
template <class Source, class Target, class Points>
void copyTree(const Source& from, Target& to, Points points) {
    // Source and target may be either record type, as both name their levels alike. Dimension is
    // not copied: a caller that builds a LandmarkDataset has to set it.
    to.File = from.File;
    to.Key = from.Key;
    // Each level is resized once, before references into it are taken; resizing it again later
    // would leave them dangling. Equal sizes keep every individual at the same position in both
    // trees.
    to.Population.resize(from.Population.size());
    for (std::size_t a = 0; a < from.Population.size(); ++a) {
        const auto& pop = from.Population[a];
        auto& out = to.Population[a];
        out.Key = pop.Key;
        out.Family.resize(pop.Family.size());
        for (std::size_t b = 0; b < pop.Family.size(); ++b) {
            const auto& fam = pop.Family[b];
            auto& f = out.Family[b];
            f.Key = fam.Key;
            f.Individual.resize(fam.Individual.size());
            for (std::size_t d = 0; d < fam.Individual.size(); ++d) {
                f.Individual[d].Key = fam.Individual[d].Key;
                f.Individual[d].Points = points(fam.Individual[d]);
            }
        }
    }
}

}  // namespace

// Row i of an individual's matrix is its point i, x in column 0 and y in column 1.
LandmarkDataset planarDataset(const T_MetaPopulation& dataset) {
    LandmarkDataset out;
    out.Dimension = 2;
    copyTree(dataset, out, [](const T_Individual2& ind) {
        Matrix m(static_cast<int>(ind.Points.size()), 2);
        for (int i = 0; i < m.rows(); ++i) {
            m(i, 0) = ind.Points[static_cast<std::size_t>(i)].x;
            m(i, 1) = ind.Points[static_cast<std::size_t>(i)].y;
        }
        return m;
    });
    return out;
}

// The way back from planarDataset, for two-dimensional datasets only.
T_MetaPopulation planarRecord(const LandmarkDataset& dataset) {
    if (dataset.Dimension != 2) raise(err::TypeMismatch);
    T_MetaPopulation out;
    copyTree(dataset, out, [](const LandmarkIndividual& ind) {
        // Dimension says nothing certain about the single matrices, so each one's width is checked
        // before columns 0 and 1 are read.
        if (!ind.Points.empty() && ind.Points.cols() != 2) raise(err::TypeMismatch);
        std::vector<T_Point2> points(static_cast<std::size_t>(ind.Points.rows()));
        for (int i = 0; i < ind.Points.rows(); ++i)
            points[static_cast<std::size_t>(i)] = {ind.Points(i, 0), ind.Points(i, 1)};
        return points;
    });
    return out;
}

// Places planar landmarks in the plane z = 0, so (2, 5) becomes (2, 5, 0). A dataset that already
// has three dimensions comes back as a copy, its matrices unchecked.
LandmarkDataset embeddedInSpace(const LandmarkDataset& dataset) {
    if (dataset.Dimension == 3) return dataset;
    if (dataset.Dimension != 2) raise(err::TypeMismatch);
    LandmarkDataset out;
    out.Dimension = 3;
    copyTree(dataset, out, [](const LandmarkIndividual& ind) {
        if (!ind.Points.empty() && ind.Points.cols() != 2) raise(err::TypeMismatch);
        // The third column is not assigned below; z = 0 relies on a new Matrix being filled with
        // zeros.
        Matrix m(ind.Points.rows(), 3);
        for (int i = 0; i < m.rows(); ++i) {
            m(i, 0) = ind.Points(i, 0);
            m(i, 1) = ind.Points(i, 1);
        }
        return m;
    });
    return out;
}

namespace shape3d_detail {

// The pointers lead into the dataset, which must outlive them and keep its vectors unresized.
std::vector<const LandmarkIndividual*> individualsInOrder(const LandmarkDataset& dataset) {
    std::vector<const LandmarkIndividual*> out;
    for (const LandmarkPopulation& pop : dataset.Population)
        for (const LandmarkFamily& fam : pop.Family)
            for (const LandmarkIndividual& ind : fam.Individual) out.push_back(&ind);
    return out;
}

// Flattens the dataset into one row per individual, x0, y0, z0, x1 and so on; ten individuals of
// five landmarks make a 10 x 15 block. Row j belongs to individuals[j], and those pointers tie the
// result to the dataset's lifetime. Everything is refused at the first individual that does not
// fit.
Configurations configurationsOf(const LandmarkDataset& dataset) {
    if (dataset.Dimension != 3)
        refuse("The dataset has " + std::to_string(dataset.Dimension) +
               " coordinates a landmark: these analyses need three (x, y, z).");
    Configurations c;
    c.individuals = individualsInOrder(dataset);
    if (c.individuals.empty()) refuse("The dataset has no individuals.");
    const Matrix& first = c.individuals.front()->Points;
    // The first individual sets the landmark count the others must match; its own column count is
    // checked in the loop with theirs.
    c.k = first.rows();
    if (c.k == 0) refuse("Individual " + c.individuals.front()->Key + " has no landmarks.");
    const int n = static_cast<int>(c.individuals.size());
    c.X.resize(n, 3 * c.k);
    for (int j = 0; j < n; ++j) {
        const LandmarkIndividual& ind = *c.individuals[static_cast<std::size_t>(j)];
        // Both size checks must come before the raw copy, which reads 3 * k values through a
        // pointer without bounds.
        if (ind.Points.rows() != c.k)
            refuse("Individual " + ind.Key + " has " + std::to_string(ind.Points.rows()) + " landmarks where " +
                   c.individuals.front()->Key + " has " + std::to_string(c.k) + ".");
        if (ind.Points.cols() != 3)
            refuse("Individual " + ind.Key + " has " + std::to_string(ind.Points.cols()) +
                   " coordinates a landmark where three are needed.");
        const double* p = ind.Points.data().data();
        // Writing a row through a plain pointer requires X to be stored row by row.
        double* x = c.X.row(j).data();
        for (int i = 0; i < 3 * c.k; ++i) {
            // Value 7 of a row is the y of landmark 7 / 3 + 1 = 3, counted from 1 in the message.
            if (!std::isfinite(p[i]))
                refuse("Individual " + ind.Key + " has a coordinate that is not a finite number (landmark " +
                       std::to_string(i / 3 + 1) + ").");
            x[i] = p[i];
        }
    }
    return c;
}

}  // namespace shape3d_detail

}  // namespace kervano
