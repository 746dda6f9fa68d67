#pragma once
// What the data library's fuzz targets do with one input: load the same bytes from a regular file
// and through a pipe, and hold the two loads to the same result (store, kind and message boxes).
// A crash, a sanitizer report, a hang or a difference is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "global/global.h"
#include "platform/platform.h"
#include "platform/recording_ui.h"
#include "tests/support/pipe_feed.h"

namespace kervano::fuzz {

// A folder of this process's own, for the input file (rewritten for every input) and a link to
// the pipe. Both names end in ":input", so the messages of both loads name "input".
inline const std::string& workFolder() {
    static const std::string path = [] {
        std::string dir = "/tmp/kervano-fuzz-XXXXXX";
        if (!::mkdtemp(dir.data())) std::abort();
        return dir;
    }();
    static const bool removedAtExit = [] {
        return std::atexit([] {
            for (const char* name : {"/file:input", "/pipe:input"}) ::unlink((path + name).c_str());
            ::rmdir(path.c_str());
        }) == 0;
    }();
    (void)removedAtExit;
    return path;
}
inline std::string inputFile() { return workFolder() + "/file:input"; }

struct Load {
    i16 kind = 0;
    T_MetaData store;
    std::vector<RecordedBox> boxes;
};

inline Load loadPath(const std::string& path) {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices services(&ui, &system);
    KERVANO_DATA data;
    Load load;
    data.LoadDataFile(path, load.kind, false);
    load.store = data.store();
    load.boxes = std::move(ui.boxes);
    return load;
}

// The bytes behind prefix, from a file and through a pipe (in pieces of a size the first byte
// chooses): both loads must agree.
inline int loadBothWays(const std::string& prefix, const std::uint8_t* data, std::size_t size) {
    const std::size_t piece = size > 0 ? 1 + data[0] * 61u : 4096;
    const std::string bytes = prefix + std::string(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) std::abort();
    }
    const Load fromFile = loadPath(inputFile());
    Load fromPipe;
    {
        test_support::PipeFeed pipe(bytes, piece);
        const std::string link = workFolder() + "/pipe:input";
        ::unlink(link.c_str());
        if (::symlink(pipe.path().c_str(), link.c_str()) != 0) std::abort();
        fromPipe = loadPath(link);
    }
    if (fromFile.kind != fromPipe.kind || !(fromFile.store == fromPipe.store) || !(fromFile.boxes == fromPipe.boxes))
        std::abort();
    return 0;
}

}  // namespace kervano::fuzz
