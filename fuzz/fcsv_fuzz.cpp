// libFuzzer target: the fcsv importer.
#include "fuzz/import_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kervano::fuzz::importOnce(kervano::exchange::Format::Fcsv, data, size);
}
