/*
 * Writes a session as lines of KEY=VALUE text and reads it back. sessionText puts the marker and
 * version first, then the files with their import rules, the settings and the reports; readSession
 * walks the same text through a Lines cursor, which also supplies the line number for errors. The
 * order matters in places: an import rule belongs to the last file named before it, and a report's
 * lines are taken by count, not parsed. A change to what one side writes or expects needs the same
 * change on the other.
 */
#include "session_file.h"

#include <charconv>

namespace kervano::exchange {
namespace {

// The names must be ones readSession understands. A Format without a case of its own would be
// written as "detect".
const char* formatName(Format f) {
    switch (f) {
        case Format::Tps: return "tps";
        case Format::Nts: return "nts";
        case Format::Morphologika: return "morphologika";
        case Format::Table: return "csv";
        case Format::Kervano: return "kervano";
        case Format::Fcsv: return "fcsv";
        case Format::Pts: return "pts";
        case Format::Detect: break;
    }
    return "detect";
}

// A value written on one line: line ends inside it would start lines of their own.
bool oneLine(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

// A cursor over the text, handing out views of it, so the text must outlive the cursor and the
// lines taken from it. Callers ask atEnd() before next(), as next() at the end gives an empty line
// and still counts it.
class Lines {
public:
    Lines(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}
    bool atEnd() const { return at_ >= text_.size(); }
    // The next line without its LF (or CR LF).
    std::string_view next() {
        // Counted before the length check, so that fail names the line that is too long.
        ++number_;
        const std::size_t end = text_.find('\n', at_);
        std::string_view line = text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
        // A last LF ends its line and starts no other: after "a\n" the cursor is at the end.
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (line.size() > kMostLineBytes) fail("a line of more than " + std::to_string(kMostLineBytes) + " bytes");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw ExchangeError(name_ + ":" + std::to_string(number_) + ": " + what);
    }

private:
    std::string_view text_;
    std::string name_;
    std::size_t at_ = 0;
    long long number_ = 0;
};

bool yesNo(Lines& in, std::string_view value) {
    if (value == "yes") return true;
    if (value == "no") return false;
    in.fail("yes or no expected, not '" + escapedText(std::string(value)) + "'");
}

}  // namespace

// The marker must fill the whole first line; a longer word that merely begins with it does not
// count.
bool isSessionText(std::string_view head) {
    const std::string_view marker = kSessionMarker;
    return head.substr(0, marker.size()) == marker &&
           (head.size() == marker.size() || head[marker.size()] == '\n' || head[marker.size()] == '\r');
}

std::string sessionText(const Session& session) {
    std::string out = std::string(kSessionMarker) + "\nversion=" + std::to_string(kSessionVersion) + "\n";
    const auto line = [&out](const std::string& key, const std::string& value) {
        // A value with a line end would be read back as further entries, so the session is refused
        // instead of being written.
        if (!oneLine(value)) throw ExchangeError("a session cannot hold a line end in " + key);
        out += key + "=" + value + "\n";
    };
    for (const SessionFile& f : session.files) {
        if (!f.imported) {
            line("open", f.path);
            continue;
        }
        // This line has to come before its rules, because readSession applies each import.* line
        // to the last file.
        line("import", f.path);
        line("import.format", formatName(f.rules.format));
        line("import.population", f.rules.population);
        line("import.family", f.rules.family);
        line("import.individual", f.rules.individual);
        line("import.curves", f.rules.curves ? "yes" : "no");
        line("import.scale", f.rules.applyScale ? "yes" : "no");
    }
    for (const auto& [name, value] : session.settings) {
        // The reader cuts at the first '=', so only the value may hold one: "a=b=c" comes back as
        // name "a" and value "b=c".
        if (name.find('=') != std::string::npos) throw ExchangeError("a setting's name cannot hold '='");
        line("setting", name + "=" + value);
    }
    for (const SessionReport& r : session.reports) {
        line("report", r.path);
        // The number of lines goes ahead of them, so a report line such as "end" or "setting=x" is
        // read back as plain text.
        out += "lines=" + std::to_string(r.lines.size()) + "\n";
        for (const std::string& l : r.lines) {
            if (!oneLine(l)) throw ExchangeError("a report line cannot hold a line end");
            out += l + "\n";
        }
        out += "end\n";
    }
    return out;
}

// Everything kept is copied into the Session, so text need not outlive the call. The first fault
// throws, and no partly read session is returned.
Session readSession(std::string_view text, const std::string& name) {
    Lines in(text, name);
    if (text.size() > kMostBytes)
        throw ExchangeError(name + ":1: a session file of more than " + std::to_string(kMostBytes >> 20) +
                            " MiB is refused");
    if (in.atEnd() || in.next() != kSessionMarker) in.fail(std::string("not a session file: ") + kSessionMarker + " expected");
    if (in.atEnd() || in.next() != "version=" + std::to_string(kSessionVersion))
        in.fail("a session of version " + std::to_string(kSessionVersion) + " expected (written by another Kervano?)");
    Session s;
    std::size_t entries = 0;
    // Counts files, settings and reports together. Import rules and report lines are not counted;
    // the latter have a limit of their own for each report.
    const auto count = [&] {
        if (++entries > kMostEntries) in.fail("more than " + std::to_string(kMostEntries) + " entries");
    };
    while (!in.atEnd()) {
        const std::string_view line = in.next();
        // One empty line at the very end is accepted; anywhere else among the entries it fails as
        // having no '='.
        if (line.empty() && in.atEnd()) break;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) in.fail("KEY=VALUE expected, not '" + escapedText(std::string(line)) + "'");
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        if (key == "open" || key == "import") {
            count();
            if (value.empty()) in.fail("a file's path expected");
            s.files.push_back({value, key == "import", {}});
        } else if (key.substr(0, 7) == "import.") {
            // The last file must be an imported one: after import=a and open=b, an import.scale
            // line is refused. A rule left out keeps its default, and one given twice takes the
            // later value.
            if (s.files.empty() || !s.files.back().imported) in.fail("an import rule before any import= line");
            ImportOptions& rules = s.files.back().rules;
            if (key == "import.format") {
                const auto f = value == "detect" ? std::optional<Format>(Format::Detect) : parseFormat(value);
                if (!f) in.fail("unknown format '" + escapedText(value) + "'");
                rules.format = *f;
            } else if (key == "import.population") {
                rules.population = value;
            } else if (key == "import.family") {
                rules.family = value;
            } else if (key == "import.individual") {
                rules.individual = value;
            } else if (key == "import.curves") {
                rules.curves = yesNo(in, value);
            } else if (key == "import.scale") {
                rules.applyScale = yesNo(in, value);
            } else {
                in.fail("unknown import rule '" + escapedText(std::string(key)) + "'");
            }
        } else if (key == "setting") {
            count();
            const std::size_t at = value.find('=');
            if (at == std::string::npos || at == 0) in.fail("setting=NAME=VALUE expected");
            s.settings.emplace_back(value.substr(0, at), value.substr(at + 1));
        } else if (key == "report") {
            count();
            SessionReport report{value, {}};
            if (in.atEnd()) in.fail("lines=N expected after the report");
            const std::string_view header = in.next();
            std::size_t n = 0;
            // Parses from the seventh character, after "lines=", and only when there is one; the
            // prefix itself is compared just below. The number must reach the end of the line:
            // "lines=12" gives 12, while "lines=12x", "lines=-1" and "lines=" are refused.
            const auto [end, error] = header.size() > 6 ? std::from_chars(header.data() + 6, header.data() + header.size(), n)
                                                          : std::from_chars_result{header.data(), std::errc::invalid_argument};
            if (header.substr(0, 6) != "lines=" || error != std::errc() || end != header.data() + header.size())
                in.fail("lines=N expected after the report");
            // Checked before the loop, so that a huge count is refused before lines are gathered.
            if (n > kMostReportLines) in.fail("a report of more than " + std::to_string(kMostReportLines) + " lines");
            for (std::size_t i = 0; i < n; ++i) {
                if (in.atEnd()) in.fail("the report ends before its " + std::to_string(n) + " lines");
                report.lines.emplace_back(in.next());
            }
            // A count smaller than the real number of lines shows up here, as the next line is
            // then not "end".
            if (in.atEnd() || in.next() != "end") in.fail("end expected after the report's lines");
            s.reports.push_back(std::move(report));
        } else {
            in.fail("unknown entry '" + escapedText(std::string(key)) + "'");
        }
    }
    return s;
}

}  // namespace kervano::exchange
