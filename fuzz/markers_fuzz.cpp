// libFuzzer target: the reader of marker genotype tables, and FST from what it reads. A refusal is
// an ExchangeError and fine; anything else escaping is a finding, and so are counts that do not
// add up (two copies of an allele per typed individual, at most one heterozygote of an allele
// each) or an FST that is not a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kervano::exchange::Input input{"fuzz", std::string(reinterpret_cast<const char*>(data), size)};
    try {
        const kervano::mv::MarkerData m = kervano::exchange::readMarkerTable(input);
        if (m.samples.size() != m.loci.size() || m.alleles.size() != m.loci.size()) std::abort();
        for (std::size_t l = 0; l < m.samples.size(); ++l) {
            const kervano::mv::LocusSample& s = m.samples[l];
            if (s.typed.size() != m.populations.size()) std::abort();
            for (std::size_t i = 0; i < s.typed.size(); ++i) {
                long copies = 0;
                if (s.copies[i].size() != m.alleles[l].size()) std::abort();
                for (std::size_t a = 0; a < s.copies[i].size(); ++a) {
                    copies += s.copies[i][a];
                    if (s.heterozygotes[i][a] > s.typed[i] || s.heterozygotes[i][a] > s.copies[i][a]) std::abort();
                }
                if (copies != 2L * s.typed[i]) std::abort();
            }
        }
        double fst = 0.0;
        if (kervano::mv::weirCockerhamFst(m, fst) && !std::isfinite(fst)) std::abort();
    } catch (const kervano::exchange::ExchangeError&) {
        // A refusal with its message: what every bad input must get.
    }
    return 0;
}
