/*
 * Simulates families within populations and gives each specimen a length, a weight and a set of
 * landmarks. simulate passes the settings through checkSettings, adds up population, family and
 * individual deviations, deforms the mean outline by them and places it at random with noise.
 * Shape comes from the shear and bend components or, with a G matrix, from several modes drawn
 * through covariance factors. One generator supplies all the randomness, so the order of the draws
 * is part of the result: moving or adding one changes what a seed gives.
 */
#include "simulator.h"

#include <cmath>
#include <stdexcept>

#include "normal_generator.h"
#include "shape_genetics.h"

namespace kervano::sim {
namespace {

constexpr int kMax16 = 32767;
constexpr long long kMaxSpecimens = 1000000;

bool finiteNonNegative(const Components& c) {
    return std::isfinite(c.vpop) && std::isfinite(c.vfam) && std::isfinite(c.vwithin) && c.vpop >= 0 &&
           c.vfam >= 0 && c.vwithin >= 0;
}

// A specimen in space: the mean shape sheared and bent in its plane, landmark noise on every
// axis, then a rotation uniform over all rotations (a unit quaternion of four normal deviates),
// the magnification and a position in the cube [0, range)^3.
void placeInSpace(Specimen& sp, const std::vector<Point>& mean, const SimulationSettings& s, NormalGenerator& rng) {
    double q[4], norm = 0.0;
    for (double& v : q) {
        v = rng.normal();
        norm += v * v;
    }
    norm = std::sqrt(norm);
    for (double& v : q) v /= norm;
    const double w = q[0], a = q[1], b = q[2], c = q[3];
    // The matrix of the quaternion (w, a, b, c); it is a pure rotation only because q was divided
    // by its norm. (1, 0, 0, 0) gives the identity.
    const double R[3][3] = {{1 - 2 * (b * b + c * c), 2 * (a * b - w * c), 2 * (a * c + w * b)},
                            {2 * (a * b + w * c), 1 - 2 * (a * a + c * c), 2 * (b * c - w * a)},
                            {2 * (a * c - w * b), 2 * (b * c + w * a), 1 - 2 * (a * a + b * b)}};
    const double scale = sp.length * std::exp(s.scaleSd * rng.normal());
    const double t[3] = {s.positionRange * rng.uniform(), s.positionRange * rng.uniform(), s.positionRange * rng.uniform()};
    sp.points.resize(mean.size());
    for (std::size_t l = 0; l < mean.size(); ++l) {
        const Point& m = mean[l];
        // The noise is added before the scaling, so landmarkSd is in units of body length and is
        // magnified with the specimen.
        const double v[3] = {m.x + sp.shear * m.y + s.landmarkSd * rng.normal(),
                             m.y + sp.bend * (4.0 * m.x * m.x - 1.0 / 3.0) + s.landmarkSd * rng.normal(),
                             m.z + s.landmarkSd * rng.normal()};
        double out[3];
        for (int r = 0; r < 3; ++r) out[r] = t[r] + scale * (R[r][0] * v[0] + R[r][1] * v[1] + R[r][2] * v[2]);
        sp.points[l] = {out[0], out[1], out[2]};
    }
}

}  // namespace

// The fish outline: head at +x, tail narrow; landmarks evenly spaced in the outline's angle.
std::vector<Point> meanShape(int k) {
    std::vector<Point> shape(static_cast<std::size_t>(k));
    double cx = 0.0, cy = 0.0;
    for (int l = 0; l < k; ++l) {
        const double t = 2.0 * NormalGenerator::kPi * l / k;
        Point& p = shape[static_cast<std::size_t>(l)];
        p.x = 0.5 * std::cos(t);
        // The factor 1 + 0.45 cos t makes the head end deeper than the tail: at 60 degrees the
        // sine term is about 0.149, at 120 degrees about 0.094.
        p.y = 0.14 * std::sin(t) * (1.0 + 0.45 * std::cos(t)) + 0.02 * std::cos(2.0 * t);
        cx += p.x;
        cy += p.y;
    }
    // The centroid moves to the origin: shapeModes takes its size and rotation directions about
    // that point, and simulate turns the specimens about it.
    for (Point& p : shape) {
        p.x -= cx / k;
        p.y -= cy / k;
    }
    return shape;
}

std::vector<Point> meanShape3d(int k) {
    std::vector<Point> shape = meanShape(k);
    double cz = 0.0;
    for (int l = 0; l < k; ++l) {
        const double t = 2.0 * NormalGenerator::kPi * l / k;
        Point& p = shape[static_cast<std::size_t>(l)];
        p.z = 0.1 * std::cos(t) * std::sin(2.0 * t) + 0.06 * std::sin(3.0 * t);
        cz += p.z;
    }
    for (Point& p : shape) p.z -= cz / k;
    return shape;
}

// Evenly spaced effects around 0, in rising order. Fewer than two populations give zeros whatever
// v is, since there is no variance among them to match.
std::vector<double> populationEffects(int count, double v) {
    std::vector<double> effects(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
    if (count < 2) return effects;
    // sum (i - centre)^2 over 0..count-1 is count (count^2 - 1) / 12.
    const double step = std::sqrt(12.0 * v / (static_cast<double>(count) * (count + 1)));
    for (int i = 0; i < count; ++i) effects[static_cast<std::size_t>(i)] = step * (i - (count - 1) / 2.0);
    return effects;
}

double additiveVariance(const Components& c, bool halfSib) { return (halfSib ? 4.0 : 2.0) * c.vfam; }

// The variance among populations is left out of the total. The result is not held to 1: half sibs
// with vfam 1 and vwithin 1 give 4 / 2 = 2.
double heritability(const Components& c, bool halfSib) {
    const double total = c.vfam + c.vwithin;
    return total > 0.0 ? additiveVariance(c, halfSib) / total : 0.0;
}

// Half sibs with vpop 1 and vfam 0.125 have an additive variance of 0.5, so the result is 1 / (1 +
// 1) = 0.5.
double qst(const Components& c, bool halfSib) {
    const double total = c.vpop + 2.0 * additiveVariance(c, halfSib);
    return total > 0.0 ? c.vpop / total : 0.0;
}

// Returns the first problem found, or an empty string. The order matters: the counts are settled
// before they are handed to checkShapeGenetics or used to size the population effects.
std::string checkSettings(const SimulationSettings& s) {
    if (s.populations < 1 || s.populations > kMax16) return "--populations must be 1 to 32767";
    if (s.families < 2 || s.families > kMax16) return "--families must be 2 to 32767 (the ANOVA needs two)";
    if (s.individuals < 2 || s.individuals > kMax16) return "--individuals must be 2 to 32767";
    if (static_cast<long long>(s.families) * s.individuals > kMax16)
        return "--families times --individuals must not exceed 32767 (individuals per population)";
    if (static_cast<long long>(s.populations) * s.families * s.individuals > kMaxSpecimens)
        return "at most 1000000 specimens in all";
    if (s.landmarks < 4 || s.landmarks > kMax16) return "--landmarks must be 4 to 32767";
    if (s.dimensions != 2 && s.dimensions != 3) return "--dimensions must be 2 or 3";
    if (s.dimensions == 3 && s.landmarks < 5)
        return "--landmarks must be at least 5 in three dimensions (the relative warps need five)";
    if (s.dimensions == 3 && s.shapeGenetics.modes > 0)
        return "--g-matrix makes its shape modes in the plane: leave out --dimensions 3";
    if (!finiteNonNegative(s.length) || !finiteNonNegative(s.shear) || !finiteNonNegative(s.bend))
        return "variances must be finite and not negative";
    for (double v : {s.landmarkSd, s.scaleSd, s.positionRange, s.weightSd, s.weightFactor})
        if (!std::isfinite(v) || v < 0) return "noise, range and weight settings must be finite and not negative";
    if (s.scaleSd > 1.0) return "--scale-sd must not exceed 1";
    if (s.weightSd > 1.0) return "--weight-sd must not exceed 1";
    if (!std::isfinite(s.lengthMean) || s.lengthMean <= 0) return "--length-mean must be positive";
    if (s.shapeGenetics.modes > 0) {
        const std::string problem = checkShapeGenetics(s.shapeGenetics, s.landmarks, s.populations, s.randomPopulations);
        if (!problem.empty()) return problem;
    }
    // No length may come out at or below 0: a Box-Muller deviate never exceeds 8.6 in size.
    const std::vector<double> pops = populationEffects(s.populations, s.length.vpop);
    // Fixed effects are symmetric about 0, so the first is as large as any. Three populations with
    // all three length variances 1 need a mean above 1 + 18 = 19 when fixed and above 9 + 18 = 27
    // when random. The 8.6 follows from the smallest uniform, 2^-53: sqrt(2 x 53 ln 2) is about
    // 8.57.
    const double spread = s.randomPopulations ? 9.0 * std::sqrt(s.length.vpop) : pops.empty() ? 0.0 : std::fabs(pops.front());
    if (s.lengthMean <= spread + 9.0 * (std::sqrt(s.length.vfam) + std::sqrt(s.length.vwithin)))
        return "--length-mean is too small for the length variances (lengths must stay positive)";
    return {};
}

Simulation simulate(const SimulationSettings& s) {
    const std::string problem = checkSettings(s);
    if (!problem.empty()) throw std::invalid_argument(problem);

    Simulation sim;
    sim.settings = s;
    sim.specimens.reserve(static_cast<std::size_t>(s.populations) * s.families * s.individuals);
    const bool space = s.dimensions == 3;
    const std::vector<Point> mean = space ? meanShape3d(s.landmarks) : meanShape(s.landmarks);
    // Fixed effects rise with the population number in each trait, so population 1 has the lowest
    // length, shear and bend together. With random effects the values are replaced below.
    std::vector<double> popLength = populationEffects(s.populations, s.length.vpop);
    std::vector<double> popShear = populationEffects(s.populations, s.shear.vpop);
    std::vector<double> popBend = populationEffects(s.populations, s.bend.vpop);
    NormalGenerator rng(s.seed);

    // Shape genetics: the mode deformations, the factors of the family and within-family
    // covariances, and the population effects, drawn before anything else.
    const ShapeGenetics& sg = s.shapeGenetics;
    const int q = sg.modes;
    std::vector<std::vector<Point>> modes;
    std::vector<double> familyFactor, withinFactor;
    std::vector<std::vector<double>> popModes;
    if (q > 0) {
        modes = shapeModes(s.landmarks, q);
        // The part of the additive covariance that lies among families; the rest stays within
        // them. With G 0.4 and E 0.6 for one mode, half sibs get 0.1 among and 0.6 + 0.3 = 0.9
        // within families, together G + E = 1.
        const double share = s.halfSib ? 0.25 : 0.5;
        std::vector<double> family(sg.G.size()), within(sg.G.size());
        for (std::size_t e = 0; e < sg.G.size(); ++e) {
            family[e] = share * sg.G[e];
            within[e] = sg.E[e] + (1.0 - share) * sg.G[e];
        }
        // Both matrices add G and E with weights of 0 or more, so they are semi-definite when
        // those are, which checkSettings has tested.
        int rank = 0;
        semidefiniteFactor(family, q, familyFactor, rank);
        semidefiniteFactor(within, q, withinFactor, rank);
        popModes = s.randomPopulations ? randomPopulationEffects(sg, s.populations, rng)
                                       : exactPopulationEffects(sg, s.populations, rng);
    }
    if (s.randomPopulations)
        for (int p = 0; p < s.populations; ++p) {
            const std::size_t pu = static_cast<std::size_t>(p);
            popLength[pu] = rng.normal(s.length.vpop);
            popShear[pu] = rng.normal(s.shear.vpop);
            popBend[pu] = rng.normal(s.bend.vpop);
        }
    const auto drawModes = [&](const std::vector<double>& factor) {
        std::vector<double> z(static_cast<std::size_t>(q));
        for (double& x : z) x = rng.normal();
        return factorTimes(factor, q, z);
    };

    for (int p = 0; p < s.populations; ++p) {
        const std::size_t pu = static_cast<std::size_t>(p);
        for (int f = 0; f < s.families; ++f) {
            const double famLength = rng.normal(s.length.vfam);
            double famShear = 0.0, famBend = 0.0;
            std::vector<double> famModes;
            if (q > 0) {
                famModes = drawModes(familyFactor);
            } else {
                famShear = rng.normal(s.shear.vfam);
                famBend = rng.normal(s.bend.vfam);
            }
            for (int i = 0; i < s.individuals; ++i) {
                Specimen sp;
                sp.population = p + 1;
                sp.family = f + 1;
                sp.individual = i + 1;
                // checkSettings has ruled out a sum at or below 0, which the cube in the weight
                // and the scale of the landmarks depend on.
                sp.length = s.lengthMean + popLength[pu] + famLength + rng.normal(s.length.vwithin);
                if (q > 0) {
                    sp.modes = drawModes(withinFactor);
                    // Until here sp.modes held only the within-family part; from here on it holds
                    // the full mode values, which deform the outline below.
                    for (std::size_t m = 0; m < sp.modes.size(); ++m) sp.modes[m] += popModes[pu][m] + famModes[m];
                } else {
                    sp.shear = popShear[pu] + famShear + rng.normal(s.shear.vwithin);
                    sp.bend = popBend[pu] + famBend + rng.normal(s.bend.vwithin);
                }
                sp.weight = s.weightFactor * sp.length * sp.length * sp.length * std::exp(s.weightSd * rng.normal());

                // checkSettings refuses modes in three dimensions, so placeInSpace has only shear
                // and bend to apply. It makes its own placement draws, and the continue skips the
                // planar ones.
                if (space) {
                    placeInSpace(sp, mean, s, rng);
                    sim.specimens.push_back(std::move(sp));
                    continue;
                }
                const double theta = 2.0 * NormalGenerator::kPi * rng.uniform();
                const double scale = sp.length * std::exp(s.scaleSd * rng.normal());
                const double tx = s.positionRange * rng.uniform();
                const double ty = s.positionRange * rng.uniform();
                // Rotation and magnification are folded into one pair of numbers: a quarter turn
                // at scale 2 takes (1, 0) to (tx, ty + 2).
                const double c = std::cos(theta) * scale, sn = std::sin(theta) * scale;
                sp.points.resize(mean.size());
                for (std::size_t l = 0; l < mean.size(); ++l) {
                    const Point& m = mean[l];
                    // Bending lifts head and tail against the middle: y += bend (4 x^2 - 1/3).
                    double x = m.x + sp.shear * m.y, y = m.y + sp.bend * (4.0 * m.x * m.x - 1.0 / 3.0);
                    // Mode k moves landmark l by the specimen's value times the mode's
                    // displacement there; without a G matrix sp.modes is empty and nothing is
                    // added.
                    for (std::size_t k = 0; k < sp.modes.size(); ++k) {
                        x += sp.modes[k] * modes[k][l].x;
                        y += sp.modes[k] * modes[k][l].y;
                    }
                    x += s.landmarkSd * rng.normal();
                    y += s.landmarkSd * rng.normal();
                    sp.points[l] = {tx + c * x - sn * y, ty + sn * x + c * y};
                }
                sim.specimens.push_back(std::move(sp));
            }
        }
    }
    return sim;
}

}  // namespace kervano::sim
