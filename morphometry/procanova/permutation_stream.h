#pragma once
// The random numbers of one permutation: SplitMix64 from the permutation's own seed, each 64-bit
// draw giving two 32-bit ones, and uniform draws below a bound by Lemire's multiply-and-shift with
// rejection (exactly uniform, the same on every platform).
#include <cstdint>
#include <utility>

namespace kervano::procanova {

class PermutationStream {
public:
    explicit PermutationStream(std::uint64_t seed) : state_(seed) {}

    std::uint32_t next32() {
        if (spare_) {
            spare_ = false;
            return high_;
        }
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        high_ = static_cast<std::uint32_t>(z >> 32);
        spare_ = true;
        return static_cast<std::uint32_t>(z);
    }

    // A uniform draw from 0 .. bound - 1, bound >= 1.
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t m = static_cast<std::uint64_t>(next32()) * bound;
        if (static_cast<std::uint32_t>(m) < bound) {
            const std::uint32_t rejected = static_cast<std::uint32_t>(-bound) % bound;  // 2^32 mod bound
            while (static_cast<std::uint32_t>(m) < rejected) m = static_cast<std::uint64_t>(next32()) * bound;
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

    // Fisher-Yates: every order of v[0 .. count - 1] equally likely.
    template <class T>
    void shuffle(T* v, std::uint32_t count) {
        for (std::uint32_t i = count; i > 1; --i) std::swap(v[i - 1], v[below(i)]);
    }

private:
    std::uint64_t state_;
    std::uint32_t high_ = 0;
    bool spare_ = false;
};

}  // namespace kervano::procanova
