// libFuzzer target: the grouping rules users write, on the ids of a table. The input is a pattern,
// a NUL, then ids one a line. Any pattern either imports the specimens or is refused with a
// message, in time linear in the ids (a run past libFuzzer's timeout is a finding); the labels it
// takes are pieces of the ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    if (nul == std::string::npos) return 0;
    kervano::exchange::ImportOptions options;
    options.population = input.substr(0, nul);
    options.format = kervano::exchange::Format::Table;
    // One specimen of three landmarks per id; ids with the table's own separators are left out.
    std::string table = "id,x1,y1,x2,y2,x3,y3\n";
    std::size_t specimens = 0;
    for (std::size_t at = nul + 1; at <= input.size() && specimens < 200;) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string id = input.substr(at, end - at);
        at = end + 1;
        if (id.empty() || id.find_first_of(",;\t\r\"") != std::string::npos) continue;
        table += id + ",0,0,1,0,0," + std::to_string(++specimens) + "\n";
    }
    if (specimens == 0) return 0;
    try {
        const kervano::exchange::Imported imported = kervano::exchange::importInputs({{"ids.csv", table}}, options);
        if (imported.specimens != specimens) std::abort();
    } catch (const kervano::exchange::ExchangeError&) {
        // A rule that is no pattern, or that an id does not satisfy: refused with its message.
    }
    return 0;
}
