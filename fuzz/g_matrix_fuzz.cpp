// libFuzzer target: the G matrix file of simulate --g-matrix, read from a file, then checked for a
// design as the simulator checks it. Any input is read or refused with a message; a crash, a
// sanitizer report or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/simulator.h"
#include "fuzz/reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = kervano::fuzz::inputFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    kervano::sim::ShapeGenetics genetics;
    const std::string problem = kervano::sim::readShapeGenetics(file, genetics);
    if (!problem.empty()) return 0;
    // As simulate checks a file it has read, for 12 landmarks in 3 populations.
    (void)kervano::sim::checkShapeGenetics(genetics, 12, 3);
    return 0;
}
