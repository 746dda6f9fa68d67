#pragma once
// Configurations for the estimation tests: a base shape, its similar and affine images, landmarks
// marked missing (their coordinates NaN, which no estimate may read).
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "global/records.h"
#include "morphometry/missing/missing.h"
#include "platform/recording_ui.h"

namespace kervano::missing::testing {

// Boxes recorded, fixed folders, for one test.
struct Fixture {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

using Points = std::vector<T_Point2>;

// An irregular shape of k landmarks: no symmetry, no three on a line.
inline Points baseShape(int k) {
    Points out;
    for (int i = 0; i < k; ++i) {
        const double t = 2 * M_PI * i / k;
        const double r = 1.0 + 0.3 * std::sin(3.0 * t + 0.4) + 0.15 * std::cos(5.0 * t) + 0.02 * i;
        out.push_back({r * std::cos(t), 0.8 * r * std::sin(t)});
    }
    return out;
}

// x' = a x + b y + tx, y' = c x + d y + ty.
inline Points affine(const Points& base, double a, double b, double c, double d, double tx, double ty) {
    Points out;
    for (const T_Point2& q : base) out.push_back({a * q.x + b * q.y + tx, c * q.x + d * q.y + ty});
    return out;
}

inline Points similarity(const Points& base, double theta, double s, double tx, double ty) {
    const double co = std::cos(theta) * s, si = std::sin(theta) * s;
    return affine(base, co, -si, si, co, tx, ty);
}

// The base with independent landmark noise, then a random similarity.
inline std::vector<Points> noisySample(int n, const Points& base, double noise, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Points> out;
    for (int j = 0; j < n; ++j) {
        Points q = base;
        for (T_Point2& p : q) {
            p.x += noise * u(gen);
            p.y += noise * u(gen);
        }
        out.push_back(similarity(q, 0.6 * u(gen), 1.0 + 0.4 * u(gen), 50 * u(gen), 50 * u(gen)));
    }
    return out;
}

inline Configuration configuration(const std::string& key, const Points& points, std::vector<int> missing = {}) {
    Configuration c{key, {}, std::move(missing)};
    for (const T_Point2& p : points) {
        c.xy.push_back(p.x);
        c.xy.push_back(p.y);
    }
    for (const int m : c.missing) c.xy[2 * m] = c.xy[2 * m + 1] = std::numeric_limits<double>::quiet_NaN();
    return c;
}

// The complete configurations keyed "1.1.1", "1.1.2", ...
inline std::vector<Configuration> completeOnes(const std::vector<Points>& shapes) {
    std::vector<Configuration> out;
    for (std::size_t j = 0; j < shapes.size(); ++j) out.push_back(configuration("1.1." + std::to_string(j + 1), shapes[j]));
    return out;
}

}  // namespace kervano::missing::testing
