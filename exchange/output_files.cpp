#include "output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "exchange.h"

namespace kervano::exchange {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void cannotWrite(const std::string& path, int error) {
    throw ExchangeError(path + ": cannot be written (" + std::strerror(error) +
                        "); choose a folder you may write to and a name that is not a folder");
}

// A new file beside path, created exclusively (never one somebody else placed there), readable as
// the user's umask allows, like any file the user writes.
std::string createTemporary(const std::string& path, int& fd) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(random());
        const std::string temp = (folder / name).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return temp;
        if (errno != EEXIST) cannotWrite(path, errno);
    }
    cannotWrite(path, EEXIST);
}

// A file written safely: a new temporary file in the target's folder, renamed over the target
// only when complete, so a failure never leaves a partial file or touches what was there.
class PendingFile {
public:
    // Writes text to the temporary file: refused when path is one of inputs or the folder cannot
    // take it.
    PendingFile(const std::string& path, const std::string& text, const std::vector<std::string>& inputs);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Renames the temporary file over the target.
    void commit();

private:
    std::string path_;
    std::string temp_;
};

}  // namespace

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

void requireNotAnInput(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (samePath(path, input))
            throw ExchangeError(path + ": is one of the inputs; write the output to a new name, the input stays as it is");
}

PendingFile::PendingFile(const std::string& path, const std::string& text, const std::vector<std::string>& inputs)
    : path_(path) {
    requireNotAnInput(path, inputs);
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw ExchangeError(path + ": is a folder; name a file to write");
    int fd = -1;
    temp_ = createTemporary(path, fd);
    std::size_t done = 0;
    int error = 0;
    while (done < text.size() && !error) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(temp_.c_str());
        cannotWrite(path, error);
    }
}

PendingFile::~PendingFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void PendingFile::commit() {
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) cannotWrite(path_, errno);
    temp_.clear();
}

void writeOutputs(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& inputs) {
    std::vector<std::unique_ptr<PendingFile>> pending;
    for (const auto& [path, text] : files) pending.push_back(std::make_unique<PendingFile>(path, text, inputs));
    for (auto& file : pending) file->commit();
}

std::string besides(const std::string& path, const std::string& suffix) {
    fs::path p(path);
    p.replace_extension();
    return p.string() + suffix;
}

}  // namespace kervano::exchange
