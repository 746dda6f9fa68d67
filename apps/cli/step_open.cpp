#include <ostream>

#include "cli.h"
#include "steps.h"

namespace kervano::cli {

std::string checkOpen(const StepOptions& options) {
    if (options.positionals().empty()) return "open: name at least one data file";
    return {};
}

int runOpen(Session& s, const StepOptions& options) {
    int status = kExitOk;
    for (const auto& file : options.positionals()) {
        i16 kind = filekind::Unknown;
        s.data.LoadDataFile(file, kind, true);
        switch (kind) {
            case filekind::Points: s.out << file << ": landmark points\n"; break;
            case filekind::Phenotypes:
                s.out << file << ": phenotypes\n";
                s.phenotypeName = "phenotype";
                break;
            default:
                s.out << file << ": not loaded\n";
                status = kExitFailed;
        }
    }
    return status;
}

}  // namespace kervano::cli
