#pragma once
// What every importer's fuzz target does with one input: the first byte chooses the options, the
// rest is the file. A refusal is an ExchangeError and fine; anything else escaping is a finding,
// and so is an import whose points file does not read back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/exchange.h"

namespace kervano::fuzz {

inline int importOnce(exchange::Format format, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    exchange::ImportOptions options;
    options.format = (flags & 128) ? exchange::Format::Detect : format;  // the detection too
    options.curves = !(flags & 1);
    options.applyScale = flags & 2;
    options.negativeMissing = flags & 4;
    // Missing landmarks go on to an estimate: the spline with negatives missing, else drop.
    options.estimate = (flags & 4) ? missing::Method::Tps : missing::Method::Drop;
    // Rules: a column the formats name (a TPS tag, a label or a table column) and patterns.
    if (flags & 8) options.population = (flags & 16) ? "population" : "^([^_ ]+)";
    if (flags & 32) options.family = (flags & 16) ? "IMAGE" : "_([0-9]+)";
    if (flags & 64) options.individual = "(.)$";
    const exchange::Input input{"fuzz", std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
    try {
        const exchange::Imported first = exchange::importInputs({input}, options);
        // The written file is canonical: importing it again gives it back byte for byte.
        exchange::ImportOptions again;
        again.format = exchange::Format::Kervano;
        const exchange::Imported second = exchange::importInputs({{"again", first.data}}, again);
        if (second.data != first.data) std::abort();
    } catch (const exchange::ExchangeError&) {
        // A refusal with its message: what every bad input must get.
    }
    return 0;
}

}  // namespace kervano::fuzz
