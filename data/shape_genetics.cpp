// Shape genetics of several modes: the G matrix file, the mode deformations, and the factors
// the effects are drawn with.
#include <Eigen/Core>
#include <cmath>
#include <sstream>

#include "shape_genetics.h"
#include "platform/platform.h"

namespace kervano::sim {
namespace {

using Rows = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Vector = Eigen::Map<Eigen::VectorXd>;
using ConstVector = Eigen::Map<const Eigen::VectorXd>;

double largestMagnitude(const std::vector<double>& a) {
    double m = 0.0;
    for (double x : a) m = std::max(m, std::fabs(x));
    return m;
}

// v less its projections on the orthonormal basis, twice over (Gram-Schmidt) so that rounding
// leaves no part of the basis in it.
void project(std::vector<double>& v, const std::vector<std::vector<double>>& basis) {
    // The map shares v's storage, so the caller's vector changes in place; an empty basis leaves
    // it as it is.
    Vector x(v.data(), static_cast<Eigen::Index>(v.size()));
    for (int pass = 0; pass < 2; ++pass)
        for (const std::vector<double>& u : basis) {
            const ConstVector b(u.data(), x.size());
            x -= b.dot(x) * b;
        }
}

}  // namespace

// The Cholesky factor column by column, as Eigen's own LLT computes it, but with a pivot within
// rounding of 0 taken as 0: Eigen factors a semi-definite matrix only with pivoting, which would
// give up the triangular form the draws rest on (the same seed drawing the same specimens).
bool semidefiniteFactor(const std::vector<double>& a, int q, std::vector<double>& l, int& rank) {
    const Eigen::Index n = q;
    // Only the diagonal and the part below it are read, so an asymmetry would go unseen here;
    // checkShapeGenetics tests for it before factoring.
    const Eigen::Map<const Rows> A(a.data(), n, n);
    l.assign(static_cast<std::size_t>(q) * static_cast<std::size_t>(q), 0.0);
    Eigen::Map<Rows> L(l.data(), n, n);
    rank = 0;
    // The tolerance follows the size of the entries: a largest entry of 4 gives 4e-12. The 1e-300
    // keeps it above 0 for an all-zero matrix, which then has rank 0.
    const double tol = 1e-12 * std::max(largestMagnitude(a), 1e-300);
    for (Eigen::Index j = 0; j < n; ++j) {
        const Eigen::Index below = n - j - 1;
        const auto done = L.row(j).head(j);  // the columns before j
        // What is left of the diagonal entry after the earlier columns. For the rows (4, 2) and
        // (2, 1) the first pivot is 4, which makes column 0 of l (2, 1); the second is 1 - 1 = 0,
        // so the rank is 1.
        const double d = A(j, j) - done.squaredNorm();
        if (d < -tol) return false;
        // Column j below the diagonal less what the columns before it account for.
        const Eigen::VectorXd rest = A.col(j).tail(below) - L.bottomLeftCorner(below, j) * done.transpose();
        // In a semi-definite matrix the square of an entry cannot exceed the product of its two
        // diagonal entries, hence the square root below. The rows (0, 1) and (1, 0) have a zero
        // first pivot with 1 under it, far above the bound of 1e-12, and are refused.
        if (d <= tol) {
            // A zero pivot: the rest of its column must vanish too, or the matrix is indefinite.
            for (Eigen::Index i = 0; i < below; ++i)
                if (std::fabs(rest[i]) > std::sqrt(tol * std::max(A(j + 1 + i, j + 1 + i), tol))) return false;
            // The column keeps the zeros of the assign above, and exactPopulationEffects finds
            // such columns by the exact 0 on the diagonal.
            continue;
        }
        const double r = std::sqrt(d);
        L(j, j) = r;
        ++rank;
        L.col(j).tail(below) = rest / r;
    }
    return true;
}

// With independent standard normal values in z, the product has covariance l l^T, the matrix that
// was factored. z must hold q values.
std::vector<double> factorTimes(const std::vector<double>& l, int q, const std::vector<double>& z) {
    std::vector<double> x(static_cast<std::size_t>(q));
    Vector(x.data(), q).noalias() = Eigen::Map<const Rows>(l.data(), q, q).triangularView<Eigen::Lower>() * ConstVector(z.data(), q);
    return x;
}

// Needs a D that checkShapeGenetics has accepted for this number of populations: its rank must not
// exceed populations - 1, because centred columns span no more dimensions than that.
std::vector<std::vector<double>> exactPopulationEffects(const ShapeGenetics& g, int populations, NormalGenerator& rng) {
    const std::size_t q = static_cast<std::size_t>(g.modes), P = static_cast<std::size_t>(populations);
    std::vector<std::vector<double>> effects(P, std::vector<double>(q, 0.0));
    std::vector<double> l;
    int rank = 0;
    semidefiniteFactor(g.D, g.modes, l, rank);
    if (rank == 0) return effects;
    // Normal columns, centred, made orthonormal (Gram-Schmidt twice), scaled by sqrt(P - 1):
    // their cross-products divided by P - 1 are the identity, so L Q^T Q L^T / (P - 1) = D.
    std::vector<std::vector<double>> columns;
    for (std::size_t c = 0; c < q; ++c) {
        if (l[c * q + c] == 0.0) continue;
        std::vector<double> z(P);
        for (double& x : z) x = rng.normal();
        double mean = 0.0;
        for (double x : z) mean += x / static_cast<double>(P);
        // Centring makes the effects average 0 over the populations. The earlier columns are
        // centred too, so taking out their projections does not bring a mean back.
        for (double& x : z) x -= mean;
        project(z, columns);
        Vector(z.data(), static_cast<Eigen::Index>(P)).normalize();
        columns.push_back(std::move(z));
    }
    const double s = std::sqrt(static_cast<double>(P) - 1.0);
    for (std::size_t p = 0; p < P; ++p) {
        std::vector<double> z(q, 0.0);
        // used walks the columns kept above while c walks the modes: with non-zero pivots at 0 and
        // 2, z is (s columns[0][p], 0, s columns[1][p]).
        std::size_t used = 0;
        for (std::size_t c = 0; c < q; ++c)
            if (l[c * q + c] != 0.0) z[c] = s * columns[used++][p];
        effects[p] = factorTimes(l, g.modes, z);
    }
    return effects;
}

std::vector<std::vector<double>> randomPopulationEffects(const ShapeGenetics& g, int populations, NormalGenerator& rng) {
    std::vector<double> l;
    int rank = 0;
    semidefiniteFactor(g.D, g.modes, l, rank);
    std::vector<std::vector<double>> effects;
    for (int p = 0; p < populations; ++p) {
        std::vector<double> z(static_cast<std::size_t>(g.modes));
        // q values are drawn even where a pivot is 0, so the number of draws does not depend on
        // the rank of D.
        for (double& x : z) x = rng.normal();
        effects.push_back(factorTimes(l, g.modes, z));
    }
    return effects;
}

// Each candidate loses its parts along the similarity directions and the modes already kept, and
// is then scaled to length 1. The candidates come in a fixed order, so a larger count adds modes
// after the same first ones.
std::vector<std::vector<Point>> shapeModes(int landmarks, int count) {
    const std::vector<Point> mean = meanShape(landmarks);
    const std::size_t k = mean.size();
    using Field = std::vector<double>;  // x of every landmark, then y
    const auto field = [&](auto f) {
        Field v(2 * k);
        for (std::size_t l = 0; l < k; ++l) {
            const Point d = f(mean[l], l);
            v[l] = d.x;
            v[k + l] = d.y;
        }
        return v;
    };
    const auto normalised = [](Field& v) {
        Vector x(v.data(), static_cast<Eigen::Index>(v.size()));
        // So short a remainder means the candidate lay almost wholly in directions already held;
        // scaling it up would magnify rounding, so the caller drops it.
        if (x.squaredNorm() < 1e-12) return false;
        x.normalize();
        return true;
    };
    // The similarity directions: a shift along x and along y, a change of size, a rotation.
    std::vector<Field> similarity;
    // Size and rotation are taken about the origin, where meanShape puts the centroid; a small
    // turn moves a landmark at (x, y) along (-y, x). These four directions are the 4 in the limit
    // of 2k - 4 modes.
    for (Field v : {field([](Point, std::size_t) { return Point{1, 0}; }), field([](Point, std::size_t) { return Point{0, 1}; }),
                    field([](Point m, std::size_t) { return m; }), field([](Point m, std::size_t) { return Point{-m.y, m.x}; })}) {
        project(v, similarity);
        if (normalised(v)) similarity.push_back(v);
    }
    // Shear and bend have the formulas that simulate applies without a G matrix. With the unit
    // displacements added below, the candidates span all 2k coordinates, so 2k - 4 modes can be
    // found.
    std::vector<Field> candidates{field([](Point m, std::size_t) { return Point{m.y, 0}; }),
                                  field([](Point m, std::size_t) { return Point{0, 4 * m.x * m.x - 1.0 / 3.0}; })};
    for (std::size_t l = 0; l < k; ++l) {
        candidates.push_back(field([l](Point, std::size_t i) { return Point{i == l ? 1.0 : 0.0, 0}; }));
        candidates.push_back(field([l](Point, std::size_t i) { return Point{0, i == l ? 1.0 : 0.0}; }));
    }
    std::vector<Field> modes;
    for (Field v : candidates) {
        if (static_cast<int>(modes.size()) == count) break;
        project(v, similarity);
        project(v, modes);
        if (normalised(v)) modes.push_back(v);
    }
    std::vector<std::vector<Point>> out;
    for (const Field& v : modes) {
        std::vector<Point> d(k);
        for (std::size_t l = 0; l < k; ++l) d[l] = {v[l], v[k + l]};
        out.push_back(std::move(d));
    }
    return out;
}

// A G matrix file holds three q x q matrices: 64 MB is several hundred modes written in full.
constexpr InputBounds kGMatrixBounds{std::size_t{64} << 20, std::size_t{1} << 20};

// Returns an empty string on success. Symmetry, definiteness and the limit on modes are left to
// checkShapeGenetics, which is given the landmarks and populations.
std::string readShapeGenetics(const std::string& path, ShapeGenetics& g) {
    std::string text;
    try {
        text = readBoundedInput(path, kGMatrixBounds, "--g-matrix");
    } catch (const InputRefused& e) {
        if (e.why == InputRefused::Unreadable) return "cannot read the G matrix file \"" + path + "\"";
        return e.what();
    }
    std::istringstream in(text);
    // Starts from nothing, so a second file replaces the first instead of meeting its sections as
    // duplicates.
    g = ShapeGenetics{};
    g.file = path;
    std::vector<double>* section = nullptr;
    std::string name;
    std::string line;
    int number = 0;
    bool seenE = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (first == "G" || first == "E" || first == "D") {
            std::string rest;
            if (words >> rest) return where + "a section line holds its name alone";
            if (first != "G" && g.modes == 0) return where + "G comes first";
            section = first == "G" ? &g.G : first == "E" ? &g.E : &g.D;
            if (!section->empty()) return where + "a second " + first;
            name = first;
            // Kept apart from the contents, so that an E line without rows is reported as short of
            // rows and not as absent.
            seenE = seenE || first == "E";
            continue;
        }
        if (!section) return where + "numbers before the first section (G)";
        std::vector<double> row;
        std::istringstream values(line);
        std::string word;
        while (values >> word) {
            std::size_t used = 0;
            double x = 0.0;
            try {
                x = std::stod(word, &used);
            } catch (const std::exception&) {
                // stod throws on text that is no number and on a value out of range; 0 characters
                // used then fails the test below. So does a tail: "1.5x" uses 3 of its 4
                // characters.
                used = 0;
            }
            if (used != word.size() || !std::isfinite(x)) return where + "\"" + word + "\" is not a number";
            row.push_back(x);
        }
        if (section == &g.G && g.G.empty()) g.modes = static_cast<int>(row.size());
        const std::size_t q = static_cast<std::size_t>(g.modes);
        if (row.size() != q) return where + "a row of " + name + " needs " + std::to_string(q) + " numbers";
        if (section->size() == q * q) return where + name + " has more than " + std::to_string(q) + " rows";
        section->insert(section->end(), row.begin(), row.end());
    }
    const std::size_t q = static_cast<std::size_t>(g.modes);
    if (q == 0) return path + ": no G";
    if (!seenE) return path + ": no E (the environmental covariance)";
    // D may be left out or be a section line without rows: both mean no differences among
    // populations.
    if (g.D.empty()) g.D.assign(q * q, 0.0);
    for (const auto& [m, label] : {std::pair{&g.G, "G"}, std::pair{&g.E, "E"}, std::pair{&g.D, "D"}})
        if (m->size() != q * q) return path + ": " + label + " needs " + std::to_string(q) + " rows";
    return {};
}

std::string checkShapeGenetics(const ShapeGenetics& g, int landmarks, int populations, bool randomPopulations) {
    const int q = g.modes;
    if (q < 1 || q > 2 * landmarks - 4)
        return "--g-matrix: " + std::to_string(q) + " modes, but " + std::to_string(landmarks) +
               " landmarks give at most " + std::to_string(2 * landmarks - 4);
    const std::size_t n = static_cast<std::size_t>(q);
    for (const auto& [m, label] : {std::pair{&g.G, "G"}, std::pair{&g.E, "E"}, std::pair{&g.D, "D"}}) {
        if (m->size() != n * n) return std::string("--g-matrix: ") + label + " is not " + std::to_string(q) + " x " + std::to_string(q);
        const double tol = 1e-12 * std::max(largestMagnitude(*m), 1e-300);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (std::fabs((*m)[i * n + j] - (*m)[j * n + i]) > tol) return std::string("--g-matrix: ") + label + " is not symmetric";
        std::vector<double> l;
        int rank = 0;
        if (!semidefiniteFactor(*m, q, l, rank)) return std::string("--g-matrix: ") + label + " is not positive semi-definite";
        // Fixed effects use one centred column per unit of rank, and P populations allow P - 1 of
        // them: rank 3 needs 4 populations. Random effects have no such limit.
        if (m == &g.D && !randomPopulations && rank > populations - 1)
            return "--g-matrix: D has rank " + std::to_string(rank) + ", which needs at least " + std::to_string(rank + 1) +
                   " populations";
    }
    return {};
}

}  // namespace kervano::sim
