// libFuzzer target: the plug-in folder's manifest. Whatever the bytes, the parse either names the
// line it stops at or gives entries that are all plain file names with a SHA-256, each once; and
// the entries written again as a manifest parse to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kervano::ParsedManifest;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParsedManifest parsed = kervano::parsePluginManifest(text);
    if (parsed.badLine) {
        if (!parsed.files.empty() || parsed.badLine < 1) std::abort();
        return 0;
    }
    std::set<std::string> names;
    std::string again;
    for (const auto& entry : parsed.files) {
        if (entry.sha256.size() != 64 || entry.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
            std::abort();
        if (entry.name.empty() || entry.name == "." || entry.name == ".." || !names.insert(entry.name).second)
            std::abort();
        for (const char c : entry.name)
            if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        again += entry.sha256 + "  " + entry.name + "\n";
    }
    const ParsedManifest reparsed = kervano::parsePluginManifest(again);
    if (reparsed.badLine || reparsed.files.size() != parsed.files.size()) std::abort();
    for (std::size_t k = 0; k < parsed.files.size(); ++k)
        if (reparsed.files[k].name != parsed.files[k].name || reparsed.files[k].sha256 != parsed.files[k].sha256)
            std::abort();
    return 0;
}
