#pragma once
// The two breeding designs and the constants that tell them apart.
#include <optional>
#include <string>

namespace kervano {

enum class AnovaDesign { Half, Full };

// The designs as callers name them.
inline constexpr const char* kDesignHalf = "half";
inline constexpr const char* kDesignFull = "full";

// "half" or "full", compared exactly; nothing for any other text.
std::optional<AnovaDesign> parseAnovaDesign(const std::string& design);

// Additive variance per unit of among-family variance: half sibs share a quarter of it, full
// sibs half. The same factor turns a family intraclass correlation into a heritability.
inline double additiveFactor(AnovaDesign design) { return design == AnovaDesign::Half ? 4.0 : 2.0; }

// The first line of a report.
std::string reportHeader(AnovaDesign design);

}  // namespace kervano
