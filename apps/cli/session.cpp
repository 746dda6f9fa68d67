#include "session.h"

#include <optional>
#include <ostream>

#include "platform/platform.h"

namespace kervano::cli {

// Line by line: a report of any size is printed holding one line. Only a regular file as it
// stands is read: a report written to a device or a pipe (standard output among them) went
// where it was sent, and is not read back.
void printFile(std::ostream& out, const std::string& path) {
    std::optional<ByteSource> written = ByteSource::openWritten(path);
    if (!written) return;
    TextReader reader(std::move(*written));
    while (!reader.atEnd()) out << reader.nextLine() << '\n';
}

}  // namespace kervano::cli
