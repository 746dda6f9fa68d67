#include "points_reader.h"

#include <algorithm>
#include <new>
#include <optional>

#include "kervano_data.h"
#include "reader_common.h"
#include "tree_building.h"
#include "platform/platform.h"

namespace kervano {
namespace {

// Reading state that the error message reports.
struct PointsReading {
    long long lineNumber = 0;    // lines read after the marker
    long long lineFeeds = 0;     // lone line feeds inside the lines before the current one
    std::string individualLine;  // the current individual line, cleaned
};

// The two forms of a points file: what a point line holds and where it is filed.
struct PlanePoints {
    using Dataset = T_MetaPopulation;
    using Tree = LandmarkTreeBuilder;
    struct Point {
        double x = 0.0, y = 0.0;
    };
    static bool plain(std::string_view raw, Point& p) { return plainPointLine(raw, p.x, p.y); }
    // The point of a cleaned line that is no individual line, or why it is none.
    static std::optional<std::string> read(std::string_view line, std::vector<std::string_view>& parts, Point& p) {
        if (!IsPointsLine(line, parts)) return "Invalid line format [ " + quotedLine(line) + " ]";
        p.x = decimalValue(trimSpaces(parts[0]));
        p.y = decimalValue(trimSpaces(parts[1]));
        return std::nullopt;
    }
    static constexpr long long kFewest = 4;
    static constexpr const char* kFewWarning = "WARNING: You need more than three points for RWA and Uniform";
    static constexpr bool kPointNeedsIndividual = false;
    static void file(Tree& tree, const IndividualNumbers& n, const Point& p, long long pointsSince, long long expected) {
        T_Individual2& filed = tree.individual(n.p, n.f, n.i);
        // Every specimen has as many points as the first: room for them at once.
        if (pointsSince == 0 && expected > 0)
            filed.Points.reserve(filed.Points.size() + static_cast<std::size_t>(expected));
        appendPoint(filed, p.x, p.y);
    }
};

struct SpacePoints {
    using Dataset = LandmarkDataset;
    using Tree = SpaceLandmarkTreeBuilder;
    struct Point {
        double xyz[3] = {0.0, 0.0, 0.0};
    };
    static bool plain(std::string_view raw, Point& p) { return plainSpacePointLine(raw, p.xyz); }
    static std::optional<std::string> read(std::string_view line, std::vector<std::string_view>& parts, Point& p) {
        if (IsSpacePointsLine(line, p.xyz)) return std::nullopt;
        if (IsPointsLine(line, parts))
            return "Invalid line format: a point line of a three-dimensional file holds three numbers, x y z [ " +
                   quotedLine(line) + " ]";
        return "Invalid line format [ " + quotedLine(line) + " ]";
    }
    static constexpr long long kFewest = 5;
    static constexpr const char* kFewWarning =
        "WARNING: You need at least five points for RWA and four for Uniform in three dimensions";
    // A point before any individual line would be filed under no specimen of the file.
    static constexpr bool kPointNeedsIndividual = true;
    static void file(Tree& tree, const IndividualNumbers& n, const Point& p, long long, long long) {
        appendPoint(tree.individual(n.p, n.f, n.i), p.xyz);
    }
};

// Splits a point line at its separator (a comma, else a space, else a TAB) and hands take each
// field with its index, which says whether the line can still be a point line. False without a
// separator, when take refuses a field, and on a run-time failure.
template <class Take>
bool splitPointLine(std::string_view line, Take take) {
    try {
        char sep = 0;
        if (line.find(',') != std::string_view::npos) sep = ',';
        else if (line.find(' ') != std::string_view::npos) sep = ' ';
        else if (line.find('\t') != std::string_view::npos) sep = '\t';
        else return false;
        std::size_t start = 0;
        for (int index = 0;; ++index) {
            const std::size_t at = line.find(sep, start);
            if (!take(index, line.substr(start, at == std::string_view::npos ? at : at - start))) return false;
            if (at == std::string_view::npos) return true;
            start = at + 1;
        }
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads to the end; the description of the stop otherwise. Run-time failures escape.
template <class Form>
std::optional<std::string> readPoints(TextReader& in, typename Form::Dataset& dataset, i16 D, PointsReading& state) {
    typename Form::Tree tree(dataset, D);
    IndividualNumbers numbers;
    IndividualKeys keys;
    long long individualLines = 0;
    long long pointsSinceIndividual = 0;
    long long expectedPoints = 0;
    std::vector<std::string_view> parts;
    long long feedsInLine = 0;

    while (!in.atEnd()) {
        const std::string_view raw = in.nextLine();
        ++state.lineNumber;
        state.lineFeeds += feedsInLine;
        feedsInLine = 0;
        // Most lines are in their plainest form, read in one pass; the others take the tests.
        IndividualNumbers plainNumbers;
        typename Form::Point point;
        const bool plainPoint = Form::plain(raw, point);
        const bool plainIndividual = !plainPoint && plainIndividualLine(raw, plainNumbers);
        bool individual = plainIndividual;
        std::string_view line = raw;
        if (!plainPoint && !plainIndividual) {
            feedsInLine = std::count(raw.begin(), raw.end(), '\n');
            line = cleanPointsLine(raw);
            if (isBlank(line)) continue;
            individual = IsIndividualLine(line, parts);
            if (!individual)
                if (auto stop = Form::read(line, parts, point)) return stop;
        }

        if (individual) {
            if (individualLines == 1) {
                expectedPoints = pointsSinceIndividual;
                if (expectedPoints < Form::kFewest) ui().messageBox(Form::kFewWarning, style::Information, kDataTitle);
            }
            if (pointsSinceIndividual != expectedPoints) return std::string("INCORRECT NUMBER OF POINTS");
            pointsSinceIndividual = 0;
            ++individualLines;
            state.individualLine.assign(line);
            numbers = plainIndividual ? plainNumbers : individualNumbers(parts);
            if (plainIndividual) parts.clear();
            if (auto stop = keys.check(numbers, parts, line, editorLine(state))) return stop;
        } else {
            if (Form::kPointNeedsIndividual && individualLines == 0)
                return "Invalid line format: a point line before the first individual line [ " + quotedLine(line) + " ]";
            Form::file(tree, numbers, point, pointsSinceIndividual, expectedPoints);
            ++pointsSinceIndividual;
        }
    }
    // The last specimen is held to the same count as every other, once a count exists (from
    // the second individual line on); a file with a single individual has nothing to match.
    if (individualLines >= 2 && pointsSinceIndividual != expectedPoints)
        return std::string("INCORRECT NUMBER OF POINTS");
    return std::nullopt;
}

}  // namespace

std::string_view cleanPointsLine(std::string_view line) {
    if (isBlank(line)) return line;
    while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\t') line.remove_suffix(1);
    return line;
}

bool IsIndividualLine(std::string_view line, std::vector<std::string_view>& parts) {
    try {
        if (line.find_first_of("\t ,") != std::string_view::npos) return false;
        if (!like(line, "*#.*#.*#")) return false;
        splitAt(line, '.', parts, kIndividualParts);
        return isNumeric(parts[1]) && isNumeric(parts[2]);
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IsPointsLine(std::string_view line, std::vector<std::string_view>& fields) {
    // Every field is tested; only x and y are kept.
    fields.clear();
    return splitPointLine(line, [&](int, std::string_view field) {
        if (!isNumeric(field)) return false;
        if (fields.size() < 2) fields.push_back(field);
        return true;
    });
}

bool ReadPointsFile(TextReader& in, const std::string& strFilename, T_MetaPopulation& dataset, i16 D) {
    PointsReading state;
    return readWithMessage(strFilename, state, [&] { return readPoints<PlanePoints>(in, dataset, D, state); });
}

bool IsSpacePointsLine(std::string_view line, double (&xyz)[3]) {
    int count = 0;
    return splitPointLine(line,
                          [&](int index, std::string_view field) {
                              if (index == 3 || !isNumeric(field)) return false;
                              xyz[index] = decimalValue(trimSpaces(field));
                              count = index + 1;
                              return true;
                          }) &&
           count == 3;
}

bool ReadSpacePointsFile(TextReader& in, const std::string& strFilename, LandmarkDataset& dataset, i16 D) {
    dataset.Dimension = 3;
    PointsReading state;
    return readWithMessage(strFilename, state, [&] { return readPoints<SpacePoints>(in, dataset, D, state); });
}

}  // namespace kervano
