// libFuzzer target: the desktop's session reader. A refusal is an ExchangeError and fine; anything
// else escaping is a finding, and so is a session that does not write back to what it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const kervano::exchange::Session session = kervano::exchange::readSession(text, "fuzz.kervano-session");
        const std::string written = kervano::exchange::sessionText(session);
        const kervano::exchange::Session again = kervano::exchange::readSession(written, "again");
        if (kervano::exchange::sessionText(again) != written) std::abort();
    } catch (const kervano::exchange::ExchangeError&) {
    }
    return 0;
}
