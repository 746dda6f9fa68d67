#pragma once
// The fields of the lines of a CSV or TSV table, for every reader of tables.
#include <string>
#include <string_view>
#include <vector>

#include "imported_landmarks.h"

namespace kervano::exchange {

// The separator of a table from its first line: a tab when it holds one, else ";" when it holds
// no ",", else ",".
char separatorOf(std::string_view first);

// The fields of a line, trimmed; a field in double quotes may hold the separator and "" for a
// quote. Refused (naming the file and line): a quote not closed, text after a closing quote.
std::vector<std::string> fieldsOf(const Source& source, const Line& line, char separator);

}  // namespace kervano::exchange
