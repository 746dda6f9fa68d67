#include "genetics/anova/anova_design.h"

namespace kervano {

std::optional<AnovaDesign> parseAnovaDesign(const std::string& design) {
    if (design == "half") return AnovaDesign::Half;
    if (design == "full") return AnovaDesign::Full;
    return std::nullopt;
}

std::string reportHeader(AnovaDesign design) {
    return design == AnovaDesign::Half ? "[KERVANO - halfsib design RESULTS]" : "[KERVANO - fullsib design RESULTS]";
}

}  // namespace kervano
