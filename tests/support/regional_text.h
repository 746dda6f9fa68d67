#pragma once
// Texts as the reports and the pictures write them under the decimal separator in use: the suite
// runs in the C locale and in a decimal-comma one (tests/support/regional_main.cpp).
#include <string>

#include "platform/platform.h"

namespace kervano::test_support {

// text, written with "." as its decimal point, with every "." the decimal separator in use. Only
// for texts whose every "." is a decimal point: no keys, no file names.
inline std::string regional(std::string text) {
    for (char& c : text)
        if (c == '.') c = decimalSeparator();
    return text;
}

}  // namespace kervano::test_support
