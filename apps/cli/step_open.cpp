#include <ostream>

#include "apps/cli/cli.h"
#include "apps/cli/steps.h"

namespace kervano::cli {

std::string checkOpen(const Step& step) {
    if (step.args.empty()) return "open: name at least one data file";
    return {};
}

int runOpen(Session& s, const Step& step) {
    int status = kExitOk;
    for (const auto& file : step.args) {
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
