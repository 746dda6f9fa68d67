#pragma once
#include <string_view>

namespace kervano {

// The wildcard test, compared character by character: "?" any one character, "*" any run of
// characters (possibly none), "#" one decimal digit, "[abc]" / "[a-z]" one of a set, "[!abc]"
// one character not in it; every other pattern character matches itself.
bool like(std::string_view text, std::string_view pattern);

}  // namespace kervano
