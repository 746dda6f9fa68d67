#pragma once
// The temporary phenotypes file: a new file of its own, never one somebody else placed there.
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kervano::distances_detail {

// How many random names are tried before giving up with "File already exists".
inline constexpr int kTempNameTries = 100;

struct TempFile {
    std::string path;
    std::unique_ptr<TextWriter> writer;
};

// Creates folder + "kervano" + hhmmss + 8 hex digits + ".tmp" exclusively, readable by its owner
// only, drawing a new random part while the name is taken. random supplies the 32-bit parts
// (std::random_device when empty).
TempFile createTempPhenotypeFile(const std::string& folder, const TimeOfDay& time,
                                 std::function<unsigned()> random = {});

}  // namespace kervano::distances_detail
