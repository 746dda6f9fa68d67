#include "distances.h"
#include "platform/platform.h"

namespace kervano {
namespace {

// The platform's buffer for the folder name, its terminating zero included.
constexpr std::size_t kTempPathBuffer = 100;

}  // namespace

std::string strTempPath() {
    std::string folder = sys().tempFolder();
    // A folder that does not fit is not written at all: the file then goes to the current folder.
    if (folder.size() + 1 > kTempPathBuffer) return {};
    return folder;
}

}  // namespace kervano
