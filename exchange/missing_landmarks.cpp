// Missing landmarks at import: refused in one table unless the user chose what becomes of them,
// then estimated from the complete specimens or their specimens left out, and listed for
// OUT.missing.csv.
#include "missing_landmarks.h"

#include <algorithm>
#include <map>

#include "csv_text.h"

namespace kervano::exchange {
namespace {

// Limits the rows of the refusal's table, not the count: with 130 missing landmarks it lists 100
// and adds "... and 30 more".
constexpr std::size_t kShown = 100;

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// At least one specimen in order must have a missing landmark, since first is dereferenced below;
// resolveMissing makes sure of it.
[[noreturn]] void refuseUnchosen(const std::vector<Specimen>& specimens, const std::vector<Grouped>& order,
                                 const std::vector<Input>& inputs) {
    std::vector<std::vector<std::string>> rows{{"file", "line", "specimen", "key", "landmark", "marked by"}};
    std::size_t landmarks = 0, incomplete = 0;
    const Specimen* first = nullptr;
    for (const Grouped& g : order) {
        const Specimen& s = specimens[g.specimen];
        if (s.missing.empty()) continue;
        ++incomplete;
        if (!first) first = &s;
        for (const MissingLandmark& m : s.missing)
            if (++landmarks <= kShown)
                rows.push_back({inputs[s.input].name, std::to_string(m.line), specimenName(s), keyText(g.key),
                                std::to_string(m.landmark + 1), m.markedBy});
    }
    // The message opens with the file of the first incomplete specimen in output order and no
    // line, because the landmarks may lie in several files; each row has its own file and line.
    std::string text = at(inputs[first->input].name, 0) + counted(landmarks, "landmark is", "landmarks are") +
                       " missing in " + counted(incomplete, "specimen", "specimens") + ":\n";
    text += alignedRows(rows);
    if (landmarks > kShown) text += "  ... and " + std::to_string(landmarks - kShown) + " more\n";
    text += "choose what becomes of them: --estimate tps (a thin-plate spline from the complete specimens), --estimate "
            "regression (from the landmarks present, over the complete specimens) or --estimate drop (the specimens "
            "left out)";
    throw ExchangeError(text);
}

// A row of the table: the estimate's coordinates, or NA for each of a specimen left out.
std::string row(const std::string& key, std::size_t landmark, missing::Method method, int dimension,
                const double* estimate = nullptr) {
    // The landmark comes in from 0 and is written from 1. The row has 3 + dimension fields, to
    // match missingHeader.
    std::vector<std::string> fields{key, std::to_string(landmark + 1), missing::methodName(method)};
    for (int c = 0; c < dimension; ++c)
        fields.push_back(csvNumber(estimate ? std::optional<double>(estimate[c]) : std::nullopt));
    return csvLine(fields);
}

std::string familyText(const KeyNumbers& k) { return std::to_string(k.p) + "." + std::to_string(k.f); }

}  // namespace

// Works in two ways. With an estimating method the coordinates in specimens are overwritten and
// order stays as it is; with Drop the specimens are untouched and order shrinks, so the specimen
// indices it holds stay valid.
MissingOutcome resolveMissing(std::vector<Specimen>& specimens, std::vector<Grouped>& order,
                              const std::vector<Input>& inputs, const ImportOptions& options) {
    MissingOutcome outcome;
    // Only the specimens that order refers to are looked at. When none is incomplete, the outcome
    // keeps its empty table.
    const bool any = std::any_of(order.begin(), order.end(), [&](const Grouped& g) {
        return !specimens[g.specimen].missing.empty();
    });
    if (!any) return outcome;
    if (!options.estimate) refuseUnchosen(specimens, order, inputs);
    const missing::Method method = *options.estimate;
    // order cannot be empty here, as one of its entries has a missing landmark. The first
    // specimen's dimension sets the columns and the coordinate offsets for all of them.
    const int dimension = specimens[order.front().specimen].dimension;

    // Built parallel to order: configurations[k] belongs to order[k]. The indices that come back
    // from estimateMissing are used on both, so no entry may be skipped or moved.
    std::vector<missing::Configuration> configurations;
    configurations.reserve(order.size());
    for (const Grouped& g : order) {
        const Specimen& s = specimens[g.specimen];
        missing::Configuration& c = configurations.emplace_back();
        c.key = keyText(g.key);
        c.xy = s.xy;
        c.dimension = s.dimension;
        for (const MissingLandmark& m : s.missing) c.missing.push_back(static_cast<int>(m.landmark));
    }
    missing::Estimation estimation;
    try {
        estimation = missing::estimateMissing(configurations, method);
    } catch (const missing::EstimationError& e) {
        // The specimen at fault, or the first incomplete one for a refusal of the whole dataset.
        const Specimen& culprit = e.configuration ? specimens[order[*e.configuration].specimen]
                                                  : *std::find_if(specimens.begin(), specimens.end(),
                                                                  [](const Specimen& s) { return !s.missing.empty(); });
        throw ExchangeError(at(inputs[culprit.input].name, e.configuration ? culprit.line : 0) + e.what());
    }

    outcome.table = std::string(missingHeader(dimension)) + "\n";
    if (method != missing::Method::Drop) {
        std::size_t incomplete = 0;
        for (std::size_t k = 0; k < estimation.landmarks.size(); ++k) {
            const missing::EstimatedLandmark& l = estimation.landmarks[k];
            Specimen& s = specimens[order[l.configuration].specimen];
            const double estimate[3] = {l.x, l.y, l.z};
            // xy is flat: landmark 4, counted from 0, starts at element 8 in 2-D and at 12 in 3-D.
            for (int c = 0; c < dimension; ++c)
                s.xy[static_cast<std::size_t>(dimension * l.landmark + c)] = estimate[c];
            outcome.table +=
                row(configurations[l.configuration].key, static_cast<std::size_t>(l.landmark), method, dimension, estimate);
            // Counts a specimen whenever the configuration changes from the row before, so the
            // estimates of one configuration must stand together: configurations 2, 2, 5 count as
            // two specimens.
            if (k == 0 || estimation.landmarks[k - 1].configuration != l.configuration) ++incomplete;
        }
        outcome.summary.add(method, estimation.landmarks.size(), incomplete);
        return outcome;
    }

    std::size_t landmarks = 0;
    // Marks places in order, not in specimens.
    std::vector<bool> left(order.size(), false);
    for (const std::size_t c : estimation.dropped) {
        const Grouped& g = order[c];
        const Specimen& s = specimens[g.specimen];
        DroppedSpecimen& d = outcome.dropped.emplace_back();
        d.key = configurations[c].key;
        d.family = familyText(g.key);
        d.name = specimenName(s);
        d.file = inputs[s.input].name;
        d.line = s.line;
        d.replicateOf = g.replicateOf;
        for (const MissingLandmark& m : s.missing) {
            // Stored from 1 in the dropped specimen, but passed to row from 0, which adds the 1
            // itself.
            d.landmarks.push_back(m.landmark + 1);
            outcome.table += row(d.key, m.landmark, method, dimension);
        }
        landmarks += s.missing.size();
        left[c] = true;
    }
    outcome.summary.add(method, landmarks, estimation.dropped.size());
    std::vector<Grouped> kept;
    std::map<std::string, std::size_t> familySize;
    std::map<std::pair<std::string, long>, std::size_t> measurements;  // of an individual of a family
    for (std::size_t c = 0; c < order.size(); ++c)
        if (!left[c]) {
            ++familySize[familyText(order[c].key)];
            // The family is part of the key because individuals of different families may have the
            // same number.
            if (order[c].replicateOf > 0) ++measurements[{familyText(order[c].key), order[c].replicateOf}];
            // The move comes last, after the entry's key and replicateOf have been read for the
            // counts.
            kept.push_back(std::move(order[c]));
        }
    order = std::move(kept);
    // Needs a pass of its own: what is left of a family is known only once every kept specimen has
    // been counted. A family or individual with nothing left is not in the map, and operator[]
    // then gives 0.
    for (DroppedSpecimen& d : outcome.dropped) {
        d.familyLeft = familySize[d.family];
        if (d.replicateOf > 0) d.replicatesLeft = measurements[{d.family, d.replicateOf}];
    }
    // Checked after the filtering, so order is already empty when this throws.
    if (order.empty())
        throw ExchangeError(at(inputs[specimens.front().input].name, 0) +
                            "every specimen misses a landmark, so --estimate drop leaves none; complete some of them");
    return outcome;
}

}  // namespace kervano::exchange
