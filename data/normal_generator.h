#pragma once
// Uniform and normal deviates that are the same on every standard library: std::mt19937_64 is
// fully specified, and the conversions below are written out rather than left to the library's
// distributions.
#include <cmath>
#include <cstdint>
#include <random>

namespace kervano::sim {

class NormalGenerator {
public:
    explicit NormalGenerator(std::uint64_t seed) : engine_(seed) {}

    // Uniform in (0, 1]: 53 random bits.
    double uniform() { return static_cast<double>((engine_() >> 11) + 1) * 0x1.0p-53; }

    // Standard normal, Box-Muller: two deviates per pair of uniforms, the second kept.
    double normal() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double theta = 2.0 * kPi * uniform();
        spare_ = r * std::sin(theta);
        hasSpare_ = true;
        return r * std::cos(theta);
    }

    // A normal deviate of the given variance; always draws, so a zero variance keeps the sequence.
    double normal(double variance) { return std::sqrt(variance) * normal(); }

    // Gamma of the given shape (> 0) and scale 1: Marsaglia and Tsang's squeeze (2000), and for
    // a shape below 1 the gamma of shape + 1 times u^(1/shape).
    double gamma(double shape) {
        if (shape < 1.0) return gamma(shape + 1.0) * std::pow(uniform(), 1.0 / shape);
        const double d = shape - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
        for (;;) {
            const double x = normal(), v1 = 1.0 + c * x;
            if (v1 <= 0.0) continue;
            const double v = v1 * v1 * v1, u = uniform();
            if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v;
        }
    }

    // Chi-square with df (> 0) degrees of freedom.
    double chiSquare(double df) { return 2.0 * gamma(0.5 * df); }

    static constexpr double kPi = 3.14159265358979323846;

private:
    std::mt19937_64 engine_;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace kervano::sim
