#pragma once
// The manifest of an installation's plug-in folder, plugins.sha256, written when the plug-ins
// are installed (and built, in the build tree): one line per plug-in file, as sha256sum writes
// them, "<64 hexadecimal digits>  <file name>" (or " *<file name>", its binary form), lines
// ended by LF or CR LF, blank lines ignored. The desktop loads only the files it lists, with
// those contents.
#include <string>
#include <string_view>
#include <vector>

namespace kervano {

inline constexpr const char* kPluginManifestName = "plugins.sha256";

struct ManifestEntry {
    std::string name;    // a file of the folder itself: no "/", not "." or "..", no control character
    std::string sha256;  // 64 lower-case hexadecimal digits
};

struct ParsedManifest {
    std::vector<ManifestEntry> files;  // in the order listed; empty when badLine is set
    long badLine = 0;                  // the first line that is no such entry (or names a file again)
};

ParsedManifest parsePluginManifest(std::string_view text);

}  // namespace kervano
