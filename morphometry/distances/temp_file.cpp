/*
 * Creates a uniquely named temporary file by trying random names until one can be opened as new.
 */
#include "temp_file.h"

#include <cstdio>
#include <random>

#include "platform/platform.h"

namespace kervano::distances_detail {
namespace {

std::string hex8(unsigned value) {
    char buf[16];
    // Zero padding and the 32-bit mask fix the length at eight digits: 255 gives "000000ff".
    std::snprintf(buf, sizeof buf, "%08x", value & 0xffffffffu);
    return buf;
}

}  // namespace

TempFile createTempPhenotypeFile(const std::string& folder, const TimeOfDay& time, std::function<unsigned()> random) {
    std::random_device device;
    if (!random) random = [&device] { return static_cast<unsigned>(device()); };
    const std::string prefix = folder + "kervano" + formatHhmmss(time.hour, time.minute, time.second);
    for (int attempt = 1;; ++attempt) {
        TempFile file{prefix + hex8(random()) + ".tmp", nullptr};
        try {
            file.writer = std::make_unique<TextWriter>(file.path, OpenMode::CreateNew);
            return file;
        } catch (const RuntimeError& e) {
            // Only a name collision is worth another draw; other errors, and the collision on the
            // last permitted attempt, go to the caller.
            if (e.number != err::FileExists || attempt >= kTempNameTries) throw;
        }
    }
}

}  // namespace kervano::distances_detail
