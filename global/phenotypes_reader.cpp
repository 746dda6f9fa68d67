#include "phenotypes_reader.h"

#include <algorithm>
#include <new>
#include <optional>

#include "reader_common.h"
#include "tree_building.h"
#include "platform/platform.h"

namespace kervano {
namespace {

struct PhenotypesReading {
    long long lineNumber = 0;    // lines read after the marker
    long long lineFeeds = 0;     // lone line feeds inside the lines before the current one
    std::string individualLine;  // the current individual line
};

// Reads to the end; the description of the stop otherwise. Run-time failures escape.
std::optional<std::string> readPhenotypes(TextReader& in, T_MetaPhenoPop& dataset, i16 D, PhenotypesReading& state) {
    PhenotypeTreeBuilder tree(dataset, D);
    IndividualNumbers numbers;
    IndividualKeys keys;
    bool haveIndividual = false;
    std::vector<std::string_view> parts;
    long long feedsInLine = 0;

    while (!in.atEnd()) {
        const std::string_view line = in.nextLine();
        ++state.lineNumber;
        state.lineFeeds += feedsInLine;
        feedsInLine = 0;
        // Most lines are in their plainest form, read in one pass; the others take the tests.
        // A plain decimal has at most one "." and so is never an individual line.
        IndividualNumbers plainNumbers;
        const bool plainIndividual = plainIndividualLine(line, plainNumbers);
        std::optional<double> value;
        if (!plainIndividual) value = plainDecimalValue(line);
        if (!plainIndividual && !value) feedsInLine = std::count(line.begin(), line.end(), '\n');
        if (plainIndividual || (!value && IsPhenoIndividualLine(line, parts))) {
            state.individualLine = line;
            haveIndividual = true;
            numbers = plainIndividual ? plainNumbers : individualNumbers(parts);
            if (plainIndividual) parts.clear();
            if (auto stop = keys.check(numbers, parts, line, editorLine(state))) return stop;
        } else if (value || IsPhenotypeLine(line)) {
            // A value has nowhere to go before the first individual line.
            if (!haveIndividual) raise(err::Subscript);
            appendPhenotype(tree.individual(numbers.p, numbers.f, numbers.i),
                            value ? *value : decimalValue(trimSpaces(line)));
        } else {
            return "Invalid line format [ " + quotedLine(line) + " ]";
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsPhenoIndividualLine(std::string_view line, std::vector<std::string_view>& parts) {
    try {
        if (line.find(',') != std::string_view::npos) return false;
        if (!like(line, "*#.*#.*#")) return false;
        splitAt(line, '.', parts, kIndividualParts);
        return isNumeric(parts[1]) && isNumeric(parts[2]);
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IsPhenotypeLine(std::string_view line) {
    try {
        return line.find(',') == std::string_view::npos && isNumeric(trimSpaces(line));
    } catch (const RuntimeError&) {
        return false;
    }
}

bool ReadPhenotypesFile(TextReader& in, const std::string& strFilename, T_MetaPhenoPop& dataset, i16 D) {
    PhenotypesReading state;
    return readWithMessage(strFilename, state, [&] { return readPhenotypes(in, dataset, D, state); });
}

}  // namespace kervano
