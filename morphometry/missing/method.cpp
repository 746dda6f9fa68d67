/*
 * Converts methods to names and back; the match is exact and case-sensitive, so "TPS" gives
 * nullopt.
 */
#include "missing.h"

namespace kervano::missing {

std::optional<Method> parseMethod(std::string_view name) {
    if (name == "tps") return Method::Tps;
    if (name == "regression") return Method::Regression;
    if (name == "drop") return Method::Drop;
    return std::nullopt;
}

const char* methodName(Method method) {
    switch (method) {
        case Method::Tps: return "tps";
        case Method::Regression: return "regression";
        case Method::Drop: return "drop";
    }
    // Reached only by a value that is no enumerator.
    return "";
}

}  // namespace kervano::missing
