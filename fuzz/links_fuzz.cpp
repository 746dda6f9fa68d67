// libFuzzer target: the wireframe links reader. A refusal is an ExchangeError and fine; anything
// else escaping is a finding, and so is a link that is not two landmark numbers from 1 to 32767.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [a, b] : kervano::exchange::readLinks(text, "fuzz"))
            if (a < 1 || b < 1 || a > 32767 || b > 32767 || a == b) std::abort();
    } catch (const kervano::exchange::ExchangeError&) {
    }
    return 0;
}
