#pragma once
// Runs the batch front end in-process and captures what it prints.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "apps/cli/cli.h"
#include "global/global.h"
#include "platform/recording_ui.h"

namespace kervano::cli::testing {

struct CliRun {
    int status = 0;
    std::string out;
    std::string err;    // usage errors and step failures
    std::string boxes;  // the message boxes, as the console shows them
};

inline CliRun runCli(const std::vector<std::string>& args) {
    std::FILE* boxFile = std::tmpfile();
    ConsoleUi console(boxFile);
    std::ostringstream out, err;
    CliRun r;
    r.status = run(args, out, err, console);
    r.out = out.str();
    r.err = err.str();
    std::rewind(boxFile);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, boxFile)) > 0) r.boxes.append(buf, n);
    std::fclose(boxFile);
    return r;
}

inline std::string fixture(const std::string& name) { return std::string(KERVANO_FIXTURES) + "/" + name; }

// The store of the data library once it has read a points file, quietly.
inline T_MetaData loadedPoints(const std::string& path, i16& kind) {
    RecordingUi ui;
    ScopedServices quiet(&ui, nullptr);
    KERVANO_DATA data;
    kind = 0;
    data.LoadDataFile(path, kind);
    return data.store();
}

}  // namespace kervano::cli::testing
