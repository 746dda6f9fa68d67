#pragma once
// What the exchange tests share: fixtures as inputs, and one import that reports its refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "tests/support/scratch_dir.h"

namespace kervano::exchange::testing {

inline std::string fixture(const std::string& name) { return std::string(KERVANO_FIXTURES) + "/" + name; }

// A fixture as an input named by its file name alone, as messages then name it.
inline Input fixtureInput(const std::string& name) { return {name, test_support::readBytes(fixture(name))}; }

// The text of the refusal of an import, or "" when it is not refused.
inline std::string refusalOf(const std::vector<Input>& inputs, const ImportOptions& options = {}) {
    try {
        importInputs(inputs, options);
    } catch (const ExchangeError& e) {
        return e.what();
    }
    return "";
}

// A points file from its individuals, each a key and its "x y" lines, with CR LF line ends.
inline std::string pointsFile(const std::vector<std::pair<std::string, std::vector<std::string>>>& individuals) {
    std::string text = "[KERVANO-POINTS]\r\n";
    for (const auto& [key, points] : individuals) {
        text += key + "\r\n";
        for (const auto& p : points) text += p + "\r\n";
    }
    return text;
}

}  // namespace kervano::exchange::testing
