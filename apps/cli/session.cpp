#include "session.h"

#include <ostream>

#include "platform/platform.h"

namespace kervano::cli {

// Line by line: a report of any size is printed holding one line.
void printFile(std::ostream& out, const std::string& path) {
    TextReader reader(path);
    while (!reader.atEnd()) out << reader.nextLine() << '\n';
}

}  // namespace kervano::cli
