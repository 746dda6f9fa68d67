// libFuzzer target: the three-dimensional points reader, behind its marker, from a file and
// through a pipe.
#include "fuzz/reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kervano::fuzz::loadBothWays("[KERVANO-POINTS-3D]\r\n", data, size);
}
