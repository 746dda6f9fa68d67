#include <ostream>

#include "apps/cli/cli.h"
#include "apps/cli/steps.h"

namespace kervano::cli {

std::string checkOpen(const StepOptions& options) {
    if (options.positionals().empty()) return "open: name at least one data file";
    return {};
}

int runOpen(Session& s, const StepOptions& options) {
    int status = kExitOk;
    for (const auto& file : options.positionals()) {
        i16 kind = -1;
        s.data.LoadDataFile(file, kind, true);
        switch (kind) {
            case 1: s.out << file << ": landmark points\n"; break;
            case 2: s.out << file << ": phenotypes\n"; break;
            default:
                s.out << file << ": not loaded\n";
                status = kExitFailed;
        }
    }
    return status;
}

}  // namespace kervano::cli
