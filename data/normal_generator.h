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

    static constexpr double kPi = 3.14159265358979323846;

private:
    std::mt19937_64 engine_;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace kervano::sim
