// Writes fixtures/fish-outlines.tps to standard output: 80 simulated fish of a half-sib design
// (2 populations, 8 sires each, 5 offspring of each sire, ids "P.F.I"), each with 3 fixed
// landmarks (eye, tip of the opercle, base of the pectoral fin) and two curves, the back from the
// snout tip to the top of the caudal peduncle (15 points) and the belly from the isthmus to its
// bottom (12 points). Body depth, snout bluntness, peduncle depth and eye size carry population,
// sire and individual effects; the curve points sit at uneven places along the outline, as a
// digitiser puts them; each fish is turned, scaled and moved as in its own photograph, and every
// point carries digitising noise. The generator draws from its own seeded SplitMix64 stream, so
// it gives the same file on every machine:
//   make_fish_outlines > tests/semilandmarks/fixtures/fish-outlines.tps
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Stream {
    std::uint64_t state;
    double uniform() {  // (0, 1)
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) * 0x1.0p-53;
    }
    double normal() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }
};

struct Point {
    double x, y;
};

// The traits that make a fish's shape, as shares of its length.
struct Traits {
    double depth;      // greatest body depth
    double bluntness;  // how fast the back rises behind the snout (a power below 1)
    double peduncle;   // half depth of the caudal peduncle
    double eye;        // height of the eye above the midline
};

Traits add(Traits a, const Traits& b) {
    a.depth += b.depth;
    a.bluntness += b.bluntness;
    a.peduncle += b.peduncle;
    a.eye += b.eye;
    return a;
}

Traits effects(Stream& r, double size) {
    return {size * 0.020 * r.normal(), size * 0.040 * r.normal(), size * 0.006 * r.normal(), size * 0.010 * r.normal()};
}

// The back (upper) and belly (lower) outlines at u from 0 (snout) to 1 (peduncle), body length 1.
Point back(const Traits& t, double u) {
    return {u, 0.5 * t.depth * std::pow(std::sin(M_PI * std::pow(u, 0.8)), t.bluntness) * (1 - u) + t.peduncle * u};
}
Point belly(const Traits& t, double u) {
    return {u, -0.45 * t.depth * std::pow(std::sin(M_PI * std::pow(u, 0.85)), 0.9) * (1 - u) - t.peduncle * u};
}

// n points along an outline from u0 to 1, the interior ones moved along it by up to a third of
// their spacing.
template <class Outline>
std::vector<Point> curve(Stream& r, Outline outline, double u0, int n) {
    std::vector<Point> out;
    for (int j = 0; j < n; ++j) {
        double u = u0 + (1 - u0) * j / (n - 1);
        if (j > 0 && j < n - 1) u += (1 - u0) / (n - 1) * (r.uniform() - 0.5) * 0.66;
        out.push_back(outline(u));
    }
    return out;
}

}  // namespace

int main() {
    Stream r{20240611};
    const Traits mean{0.32, 0.75, 0.05, 0.015};
    for (int p = 1; p <= 2; ++p) {
        const Traits population = add(mean, effects(r, 1.0));
        for (int f = 1; f <= 8; ++f) {
            const Traits sire = add(population, effects(r, 0.8));
            for (int i = 1; i <= 5; ++i) {
                const Traits t = add(sire, effects(r, 0.6));
                std::vector<Point> points{{0.09, t.eye}, {0.22, 0.0}, {0.27, -0.04 * t.depth / 0.3}};
                const auto upper = curve(r, [&](double u) { return back(t, u); }, 0.0, 15);
                const auto lower = curve(r, [&](double u) { return belly(t, u); }, 0.15, 12);
                points.insert(points.end(), upper.begin(), upper.end());
                points.insert(points.end(), lower.begin(), lower.end());
                // The photograph: a length of 280 to 340 pixels, a turn of up to 8 degrees, an offset.
                const double length = 280 + 60 * r.uniform(), turn = (r.uniform() - 0.5) * 0.28;
                const double ox = 100 + 200 * r.uniform(), oy = 300 + 150 * r.uniform();
                const double co = length * std::cos(turn), si = length * std::sin(turn);
                std::printf("LM=3\n");
                for (std::size_t k = 0; k < points.size(); ++k) {
                    if (k == 3) std::printf("CURVES=2\nPOINTS=15\n");
                    if (k == 18) std::printf("POINTS=12\n");
                    const Point q = points[k];
                    std::printf("%.2f %.2f\n", ox + co * q.x - si * q.y + 0.6 * r.normal(),
                                oy + si * q.x + co * q.y + 0.6 * r.normal());
                }
                std::printf("ID=%d.%d.%d\n", p, f, i);
            }
        }
    }
    return 0;
}
