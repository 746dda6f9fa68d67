// libFuzzer target: recognising a data file by its first line. The kind of the file, of the same
// bytes through a pipe and of the first line alone (up to its CR, worked out here) agree; after
// the detection the stream goes on with the second line; and a whole load agrees both ways.
#include <cstdlib>

#include "fuzz/reader_target.h"
#include "global/file_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kervano;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cr = bytes.find('\r');
    const i16 expected = size == 0 ? filekind::Unknown : markerKind(bytes.substr(0, cr));
    {
        std::ofstream out(fuzz::inputFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    if (GetDataFileType(fuzz::inputFile()) != expected) std::abort();
    {
        test_support::PipeFeed pipe(bytes, 1 + size % 97);
        TextReader in(ByteSource::open(pipe.path()));
        if (GetDataStreamType(in) != expected) std::abort();
        // What follows the marker: the second line, up to its CR (or to the end).
        if (cr != std::string::npos) {
            const std::size_t start = cr + 1 + (cr + 1 < size && bytes[cr + 1] == '\n');
            if (start < size) {
                const std::size_t next = bytes.find('\r', start);
                if (in.readLine() != bytes.substr(start, next == std::string::npos ? next : next - start)) std::abort();
            }
        }
    }
    return fuzz::loadBothWays("", data, size);
}
