// The main of every test program: the decimal separator of the user's regional settings, taken
// as the batch program takes it, so that the suite run in a decimal-comma locale runs with ","
// every test that does not fix its own separator. KERVANO_TEST_DECIMAL_SEPARATOR names the
// separator such a run expects: a locale that did not take (one never generated) would
// otherwise make it a second run in the C locale without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kervano::setDecimalSeparator(kervano::regionalDecimalSeparator());
    const char* expected = std::getenv("KERVANO_TEST_DECIMAL_SEPARATOR");
    if (expected && expected[0] != '\0' && kervano::decimalSeparator() != expected[0]) {
        std::fprintf(stderr,
                     "The regional settings give the decimal separator '%c', not the '%c' this run expects: check "
                     "that their locale (LC_ALL, LC_NUMERIC, LANG) is installed (locale -a)\n",
                     kervano::decimalSeparator(), expected[0]);
        return 1;
    }
    return RUN_ALL_TESTS();
}
