/*
 * Writes a set of named texts to disk as one step and derives the names of files that go beside
 * another. Each target is first compared with the inputs and checked for being a folder, before
 * any file is opened for writing. Then every text is written and finished, and only after the last
 * one are the files committed in order. A FileError on the way leaves as an ExchangeError that
 * names the path and the system's reason.
 */
#include "output_files.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "exchange.h"
#include "platform/platform.h"

namespace kervano::exchange {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void cannotWrite(const FileError& e) {
    throw ExchangeError(e.path + ": cannot be written (" + std::strerror(e.systemError) +
                        "); choose a folder you may write to and a name that is not a folder");
}

}  // namespace

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Two existing paths are compared as files, so a link to an input counts as that input.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    // When one does not exist yet, the spelling is compared after making it absolute and resolving
    // what exists, so "./out.csv" equals "out.csv".
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

void requireNotAnInput(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (samePath(path, input))
            throw ExchangeError(path + ": is one of the inputs; write the output to a new name, the input stays as it is");
}

// Every file is written to its temporary file first and the renames come last, so a failure
// never leaves a partial file or touches what was there.
void writeOutputs(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& inputs) {
    for (const auto& file : files) requireNotAnInput(file.first, inputs);
    std::error_code ec;
    for (const auto& file : files)
        if (fs::is_directory(file.first, ec)) throw ExchangeError(file.first + ": is a folder; name a file to write");
    try {
        std::vector<std::unique_ptr<ReplacementFile>> pending;
        for (const auto& [path, text] : files) {
            pending.push_back(std::make_unique<ReplacementFile>(path));
            pending.back()->write(text);
            pending.back()->finish();
        }
        for (auto& file : pending) file->commit();
    } catch (const FileError& e) {
        cannotWrite(e);
    }
}

std::string besides(const std::string& path, const std::string& suffix) {
    fs::path p(path);
    // Removes the last extension only: "a.b.txt" with ".csv" gives "a.b.csv".
    p.replace_extension();
    return p.string() + suffix;
}

}  // namespace kervano::exchange
