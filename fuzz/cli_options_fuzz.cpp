// libFuzzer target: the batch front end's arguments, parsed and checked as a run checks them
// before any step runs (nothing is loaded, analysed or written). The input is the argument
// list, its words separated by NUL bytes. Any exception escaping the checks is a finding, and so
// is a usage message with a raw control character in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/cli/cli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[k]);
    }
    const std::string problem = kervano::cli::usageError(args);
    for (const char c : problem)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) std::abort();
    return 0;
}
