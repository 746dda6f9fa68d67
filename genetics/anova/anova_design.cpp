/*
 * Turns a caller's design text into the enum the analysis works with, and that enum into the
 * header line of its report.
 */
#include "anova_design.h"

namespace kervano {

std::optional<AnovaDesign> parseAnovaDesign(const std::string& design) {
    if (design == kDesignHalf) return AnovaDesign::Half;
    if (design == kDesignFull) return AnovaDesign::Full;
    return std::nullopt;
}

std::string reportHeader(AnovaDesign design) {
    return design == AnovaDesign::Half ? "[KERVANO - halfsib design RESULTS]" : "[KERVANO - fullsib design RESULTS]";
}

}  // namespace kervano
