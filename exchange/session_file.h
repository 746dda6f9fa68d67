#pragma once
// The desktop's session file: the data files opened (and the importer's rules for those that were
// imported), the settings and the reports of a session, in one plain-text file that File > Open
// restores. A session names files and holds report texts; restoring reads the files with the same
// checks as the user's own open and only shows the reports.
//
// Format (version 1; LF line ends; every line at most kMostLineBytes bytes):
//   [KERVANO-SESSION]
//   version=1
//   open=PATH                  a data file loaded as it is
//   import=PATH                a file read by the importer, followed by its rules:
//   import.format=NAME         detect, tps, nts, morphologika, csv or kervano
//   import.population=RULE     (and .family=, .individual=; empty: none)
//   import.curves=yes|no       import.scale=yes|no
//   setting=NAME=VALUE         a setting of the windows (alpha, scale, ...)
//   report=PATH                a report written in the session, then
//   lines=N                    its N lines, verbatim
//   end
// Files bigger than kMostBytes, more than kMostEntries files, settings and reports, or a report of
// more than kMostReportLines lines are refused, with the file and line named.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange.h"

namespace kervano::exchange {

inline constexpr const char* kSessionMarker = "[KERVANO-SESSION]";
inline constexpr int kSessionVersion = 1;
inline constexpr std::size_t kMostBytes = 64u << 20;
inline constexpr std::size_t kMostLineBytes = 1u << 20;
inline constexpr std::size_t kMostEntries = 10000;
inline constexpr std::size_t kMostReportLines = 2000000;

struct SessionFile {
    std::string path;
    bool imported = false;
    ImportOptions rules;  // of an imported file
};

struct SessionReport {
    std::string path;
    std::vector<std::string> lines;  // without their line ends
};

struct Session {
    std::vector<SessionFile> files;                             // in the order they were opened
    std::vector<std::pair<std::string, std::string>> settings;  // name, value
    std::vector<SessionReport> reports;
};

// The session as its file holds it.
std::string sessionText(const Session& session);
// The session in text (the bytes of a file, name naming it in messages); a refusal is an
// ExchangeError "NAME:LINE: what is wrong".
Session readSession(std::string_view text, const std::string& name);

// Whether the bytes start as a session file does.
bool isSessionText(std::string_view head);

}  // namespace kervano::exchange
