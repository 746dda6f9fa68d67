/*
 * Derives the installation's folders from the location of the running executable, and passes on an
 * empty string when that location cannot be read.
 */
#include "installation.h"

#include <filesystem>
#include <system_error>

namespace kervano {
namespace {

std::string besideProgram(const char* relative) {
    const std::string folder = programFolder();
    if (folder.empty()) return {};
    // lexically_normal folds ".." in the text alone, so the folder need not exist and symbolic
    // links are not resolved.
    return (std::filesystem::path(folder) / relative).lexically_normal().string();
}

}  // namespace

const char* kervanoVersion() { return KERVANO_VERSION; }

std::string programFolder() {
    std::error_code ec;
    // On Linux this link names the running executable; the error code keeps a failed read from
    // throwing.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string bundledDataFolder() { return besideProgram(KERVANO_DATA_RELDIR); }
std::string pluginFolder() { return besideProgram(KERVANO_PLUGIN_RELDIR); }

std::string userGuideFile() {
    const std::string folder = besideProgram(KERVANO_DOC_RELDIR);
    return folder.empty() ? folder : (std::filesystem::path(folder) / "guide.md").string();
}

}  // namespace kervano
