// libFuzzer target: inputs read whole within a bound, from a file and through a pipe in pieces.
// The first two bytes choose the bounds (in all, in a line), the rest is the input. Both reads
// must agree: the same bytes within the bounds, or the same refusal beyond them, and a refusal
// only when a bound is passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/reader_target.h"
#include "platform/platform.h"
#include "tests/support/pipe_feed.h"

namespace {

// The bytes, or the refusal without the name of the input it begins with.
std::string readOnce(const std::string& path, const kervano::InputBounds& bounds, bool& refused) {
    try {
        refused = false;
        return kervano::readBoundedInput(path, bounds, "the target");
    } catch (const kervano::InputRefused& e) {
        refused = true;
        const std::string message = e.what();
        if (message.compare(0, path.size(), path) != 0) std::abort();
        return message.substr(path.size());
    }
}

// Whether text passes either bound, counted as the reader counts.
bool beyond(const std::string& text, const kervano::InputBounds& bounds) {
    if (text.size() > bounds.maxBytes) return true;
    std::size_t line = 0;
    for (const char c : text) {
        line = c == '\n' || c == '\r' ? 0 : line + 1;
        if (line > bounds.maxLineBytes) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const kervano::InputBounds bounds{std::size_t{data[0]} * 97, std::size_t{data[1]}};
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string file = kervano::fuzz::inputFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) std::abort();
    }
    bool fileRefused = false, pipeRefused = false;
    const std::string fromFile = readOnce(file, bounds, fileRefused);
    std::string fromPipe;
    {
        kervano::test_support::PipeFeed pipe(bytes, 1 + data[1] % 61);
        fromPipe = readOnce(pipe.path(), bounds, pipeRefused);
    }
    if (fileRefused != pipeRefused || fromFile != fromPipe) std::abort();
    if (fileRefused != beyond(bytes, bounds)) std::abort();
    if (!fileRefused && fromFile != bytes) std::abort();
    return 0;
}
