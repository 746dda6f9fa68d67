#pragma once
// The byte-for-byte state of a folder, to compare before and after a fault.
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/scratch_dir.h"

namespace kervano::test_support {

// Each entry of the folder (not below it) by name: a file's bytes, "-> target" for a symbolic
// link, "<folder>" or "<other>" for anything else.
using FolderState = std::map<std::string, std::string>;

inline FolderState folderState(const std::string& folder) {
    namespace fs = std::filesystem;
    FolderState state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            state[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            state[name] = readBytes(entry.path().string());
        else
            state[name] = entry.is_directory() ? "<folder>" : "<other>";
    }
    return state;
}

}  // namespace kervano::test_support
