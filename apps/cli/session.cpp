#include "session.h"

#include <ostream>

#include "platform/platform.h"

namespace kervano::cli {

void printFile(std::ostream& out, const std::string& path) {
    std::string text;
    for (const auto& line : readAllLines(path)) {
        text += line;
        text += '\n';
    }
    out << text;
}

}  // namespace kervano::cli
