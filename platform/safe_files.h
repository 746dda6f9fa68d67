#pragma once
// Output files that are never left torn: a replaced file is written to a new file beside it and
// renamed over it only once complete and flushed; an appended block is one write under an
// advisory lock, cut back to the old length when it fails. Every write goes through the injected
// system service (SystemService::writeFile), so a test can make one fail part-way.
#include <string>
#include <string_view>
#include <vector>

#include "runtime_error.h"

namespace kervano {

// A file that could not be written, with what went wrong and the system's reason. Its number
// and description are the run-time error the file would have raised; reason() is for the user:
// "out.txt could not be created: Permission denied".
struct FileError : RuntimeError {
    std::string path;
    std::string problem;  // "could not be created: Permission denied"
    int systemError;      // the errno behind it (0 when none)
    FileError(std::string file, const std::string& what, int error);
    std::string reason() const { return path + " " + problem; }
};

// A run-time error as a message box gives it: its description, and for a file that failed the
// file and the system's reason in parentheses (for an ExplainedError, its cause).
std::string describedWithReason(const RuntimeError& e);

// Why the file path could not be written, for a report: a FileError's own reason ("out.txt
// could not be created: Permission denied"), any other failure as "out.txt could not be
// written: Subscript out of range".
std::string writeFailure(const std::string& path, const RuntimeError& e);

// A file being replaced: the text goes to a new file in the same folder that nobody else can
// open by name (a file without a name where the file system makes one, O_TMPFILE, else one
// created exclusively under an unpredictable name ".NAME.tmp-PID-N"), with the permissions a
// plain create gives under the user's umask, buffered, and commit() renames it over path once
// flushed to disk. Until then, and for ever when the writer is destroyed uncommitted, path keeps
// what it held. A process killed mid-write leaves no file without a name; a named one it left is
// removed by the next replacement in that folder, once its process is gone and nobody holds its
// lock. Through a symbolic link the file it names is replaced; a path that is a device, a pipe or
// a terminal is written in place.
class ReplacementFile {
public:
    // FileError "could not be created" when path is a folder or its folder cannot take a file.
    explicit ReplacementFile(const std::string& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view text);
    void writeLine(std::string_view text);  // text and CR LF
    // Writes out what is buffered and flushes it to disk: FileError "could not be written
    // completely", the new file removed. Several files can be finished before any is committed.
    void finish();
    // finish(), then the rename over path: FileError "could not be replaced".
    void commit();
    const std::string& path() const { return path_; }

private:
    void send(std::string_view bytes);
    void discard();
    void linkUnnamed();
    std::string path_;
    std::string target_;  // the file a symbolic link names, when path is one
    std::string temp_;
    int fd_ = -1;
    bool inPlace_ = false;  // a device, a pipe or a terminal
    bool finished_ = false;
    std::string buffer_;
};

// Writes text to path through a ReplacementFile.
void replaceFile(const std::string& path, std::string_view text);

struct AppendedBlock {
    std::string path;
    std::string text;
};

// Appends each block to its file, all of them or none: each file is opened without following a
// symbolic link (a link is refused), must be a regular file, and is locked (flock, exclusive,
// in the order given) while its block goes out in one write. When any write fails, every file
// is cut back to its length before (a file this call created is removed) and a FileError
// escapes.
void appendBlocks(const std::vector<AppendedBlock>& blocks);

}  // namespace kervano
