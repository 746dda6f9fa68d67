#include <gtest/gtest.h>

#include "platform/escaped_text.h"

namespace kervano {
namespace {

TEST(EscapedText, ControlCharactersAreWrittenAsHex) {
    struct Case {
        std::string text, shown;
    };
    const std::vector<Case> cases{
        {"1.2.3", "1.2.3"},
        {"12,5 and 7.25\tx", "12,5 and 7.25\tx"},                    // a tab is kept
        {"a\x1b[2Jb", "a\\x1b[2Jb"},                                 // ESC
        {std::string("n\0l", 3), "n\\x00l"},                         // NUL
        {"line\nfeed\rreturn", "line\\x0afeed\\x0dreturn"},          // LF and CR
        {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},                  // BEL, DEL
        {"back\\slash", "back\\slash"},                              // kept as it is
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9f"},  // valid UTF-8
        {"csi \xc2\x9b" "31m", "csi \\xc2\\x9b31m"},                 // U+009B, a C1 control
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},                          // U+00A0, the first after them
        {"latin-1 caf\xe9", "latin-1 caf\\xe9"},                     // not UTF-8
        {"cut \xe2\x82", "cut \\xe2\\x82"},                          // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(escapedText(c.text), c.shown);
    }
}

}  // namespace
}  // namespace kervano
