#pragma once
// Bytes from a data file as a message quotes them: nothing in them can reach a terminal as a
// control sequence.
#include <string>
#include <string_view>

namespace kervano {

// text with every control character written as \xHH (two lower-case hex digits): the C0
// controls but the tab, DEL, and the C1 controls U+0080 to U+009F (each of their bytes). Bytes
// from 0x80 on stay as they are where they form valid UTF-8; every other such byte is written as
// \xHH. Text without any of these is returned as it is.
std::string escapedText(std::string_view text);

}  // namespace kervano
