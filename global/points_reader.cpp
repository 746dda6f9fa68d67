#include "points_reader.h"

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
    std::string individualLine;  // the current individual line, cleaned
};

// Reads to the end; the description of the stop otherwise. Run-time failures escape.
std::optional<std::string> readPoints(TextReader& in, T_MetaPopulation& dataset, i16 D, PointsReading& state) {
    LandmarkTreeBuilder tree(dataset, D);
    IndividualNumbers numbers;
    IndividualKeys keys;
    long long individualLines = 0;
    long long pointsSinceIndividual = 0;
    long long expectedPoints = 0;
    std::vector<std::string_view> parts;

    while (!in.atEnd()) {
        const std::string_view raw = in.nextLine();
        ++state.lineNumber;
        // Most lines are in their plainest form, read in one pass; the others take the tests.
        IndividualNumbers plainNumbers;
        double x = 0.0, y = 0.0;
        const bool plainPoint = plainPointLine(raw, x, y);
        const bool plainIndividual = !plainPoint && plainIndividualLine(raw, plainNumbers);
        bool individual = plainIndividual;
        std::string_view line = raw;
        if (!plainPoint && !plainIndividual) {
            line = cleanPointsLine(raw);
            if (isBlank(line)) continue;
            individual = IsIndividualLine(line, parts);
            if (!individual) {
                if (!IsPointsLine(line, parts)) return "Invalid line format [ " + quotedLine(line) + " ]";
                x = decimalValue(trimSpaces(parts[0]));
                y = decimalValue(trimSpaces(parts[1]));
            }
        }

        if (individual) {
            if (individualLines == 1) {
                expectedPoints = pointsSinceIndividual;
                if (expectedPoints < 4)
                    ui().messageBox("WARNING: You need more than three points for RWA and Uniform",
                                    style::Information, kDataTitle);
            }
            if (pointsSinceIndividual != expectedPoints) return std::string("INCORRECT NUMBER OF POINTS");
            pointsSinceIndividual = 0;
            ++individualLines;
            state.individualLine.assign(line);
            numbers = plainIndividual ? plainNumbers : individualNumbers(parts);
            if (plainIndividual) parts.clear();
            if (auto stop = keys.check(numbers, parts, line, state.lineNumber)) return stop;
        } else {
            T_Individual2& filed = tree.individual(numbers.p, numbers.f, numbers.i);
            // Every specimen has as many points as the first: room for them at once.
            if (pointsSinceIndividual == 0 && expectedPoints > 0)
                filed.Points.reserve(filed.Points.size() + static_cast<std::size_t>(expectedPoints));
            appendPoint(filed, x, y);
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
    try {
        char sep = 0;
        if (line.find(',') != std::string_view::npos) sep = ',';
        else if (line.find(' ') != std::string_view::npos) sep = ' ';
        else if (line.find('\t') != std::string_view::npos) sep = '\t';
        else return false;
        // Every field is tested; only x and y are kept.
        fields.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = line.find(sep, start);
            const std::string_view field = line.substr(start, at == std::string_view::npos ? at : at - start);
            if (!isNumeric(field)) return false;
            if (fields.size() < 2) fields.push_back(field);
            if (at == std::string_view::npos) return true;
            start = at + 1;
        }
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadPointsFile(TextReader& in, const std::string& strFilename, T_MetaPopulation& dataset, i16 D) {
    PointsReading state;
    return readWithMessage(strFilename, state, [&] { return readPoints(in, dataset, D, state); });
}

}  // namespace kervano
