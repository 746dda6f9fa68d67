#include "grouping.h"

#include <map>
#include <optional>
#include <tuple>

// GCC 12 with the sanitizers reports <regex>'s own automaton states as maybe used uninitialized
// (a false positive in the library's code, not in this file's).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "csv_text.h"

namespace kervano::exchange {
namespace {

// Longer ids are refused under a pattern rule: the pattern matcher's depth grows with its input.
constexpr std::size_t kMaxPatternId = 1000;

// One grouping rule: a field of the specimens, or a pattern whose one group is matched in the id.
class Rule {
public:
    Rule(const char* option, const std::string& text, const std::vector<Specimen>& specimens) : option_(option), text_(text) {
        if (text.empty()) return;
        for (const Specimen& s : specimens)
            if (s.field(text)) {
                column_ = true;
                return;
            }
        std::string columns;
        if (!specimens.empty()) {
            const auto& fields = specimens.front().fields;
            for (std::size_t k = 0; k < fields.size() && k < 10; ++k) columns += (k ? ", " : "") + inQuotes(fields[k].name);
            if (fields.size() > 10) columns += ", ...";
        }
        const std::string neither = std::string(option_) + " " + inQuotes(text) + " names no column" +
                                    (columns.empty() ? std::string(" (the data has none)") : " (the columns: " + columns + ")") +
                                    " and is no regular expression with one group around the label";
        try {
            pattern_.emplace(text, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            throw ExchangeError(neither + ": " + e.what() + "; correct the rule");
        }
        if (pattern_->mark_count() != 1)
            throw ExchangeError(neither + ": it has " + std::to_string(pattern_->mark_count()) +
                                " groups; put one pair of parentheses around the label, e.g. '^([^_]+)_'");
    }

    bool given() const { return !text_.empty(); }

    std::string label(const Specimen& s, const std::vector<Input>& inputs) const {
        const std::string where = at(inputs[s.input].name, s.line) + "specimen " + specimenName(s);
        if (column_) {
            const Field* f = s.field(text_);
            if (!f) throw ExchangeError(where + " has no " + inQuotes(text_) + " for " + option_ + "; add it");
            if (f->value.empty())
                throw ExchangeError(where + " has an empty " + inQuotes(f->name) + " for " + option_ + "; fill it in");
            return f->value;
        }
        if (s.id.size() > kMaxPatternId)
            throw ExchangeError(where + ": its id is too long for " + option_ + " (more than 1000 characters); shorten it");
        std::smatch m;
        bool found = false;
        try {
            found = std::regex_search(s.id, m, *pattern_) && m[1].matched && m[1].length() > 0;
        } catch (const std::regex_error& e) {
            throw ExchangeError(where + ": " + option_ + " " + inQuotes(text_) + " cannot be matched (" + e.what() +
                                "); simplify the rule");
        }
        if (!found)
            throw ExchangeError(where + ": its id does not match " + option_ + " " + inQuotes(text_) +
                                " (or its group is empty); change the rule or the id");
        return m[1].str();
    }

private:
    const char* option_;
    std::string text_;
    bool column_ = false;
    std::optional<std::regex> pattern_;
};

// Numbers 1, 2, ... for labels in order of first appearance, within a context.
template <class Context>
class Numbering {
public:
    long operator()(const Context& context, const std::string& label) {
        const auto [it, added] = numbers_.try_emplace({context, label}, 0);
        if (added) it->second = ++count_[context];
        return it->second;
    }

private:
    std::map<std::pair<Context, std::string>, long> numbers_;
    std::map<Context, long> count_;
};

}  // namespace

std::string keyText(const KeyNumbers& k) {
    return std::to_string(k.p) + "." + std::to_string(k.f) + "." + std::to_string(k.i);
}

std::vector<std::size_t> treeOrder(const std::vector<KeyNumbers>& keys,
                                   const std::function<std::string(std::size_t, std::size_t)>& repeated) {
    std::map<long, long> popRank;
    std::map<std::pair<long, long>, long> famRank;
    std::map<std::tuple<long, long, long>, std::size_t> seen;
    std::vector<std::tuple<long, long, std::size_t>> rank;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const KeyNumbers& key = keys[k];
        const auto [first, added] = seen.try_emplace({key.p, key.f, key.i}, k);
        if (!added) throw ExchangeError(repeated(first->second, k));
        const long p = popRank.try_emplace(key.p, static_cast<long>(popRank.size())).first->second;
        const long f = famRank.try_emplace({key.p, key.f}, static_cast<long>(famRank.size())).first->second;
        rank.emplace_back(p, f, k);
    }
    std::sort(rank.begin(), rank.end());
    std::vector<std::size_t> order;
    for (const auto& r : rank) order.push_back(std::get<2>(r));
    return order;
}

std::vector<Grouped> groupSpecimens(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs,
                                    const ImportOptions& options) {
    const Rule rules[3] = {{"--population", options.population, specimens},
                           {"--family", options.family, specimens},
                           {"--individual", options.individual, specimens}};
    // The replicate rule groups nothing: it tells the measurements of one individual apart.
    const Rule replicate("--replicate", options.replicate, specimens);
    const bool anyRule = rules[0].given() || rules[1].given() || rules[2].given();
    bool idsAreKeys = !anyRule;
    for (std::size_t k = 0; idsAreKeys && k < specimens.size(); ++k) idsAreKeys = keyOfId(specimens[k].id).has_value();
    if (replicate.given() && !idsAreKeys && !rules[2].given())
        throw ExchangeError(at(inputs.empty() ? std::string("import") : inputs.front().name, 0) +
                            "--replicate needs the individual each specimen measures: add an --individual rule, or "
                            "give every specimen an id that is its individual's key P.F.I");

    std::vector<Grouped> grouped;
    Numbering<int> populations;
    Numbering<long> families;
    Numbering<std::pair<long, long>> individuals, measurements;
    std::map<std::pair<long, long>, long> running;
    for (std::size_t k = 0; k < specimens.size(); ++k) {
        Grouped g;
        g.specimen = k;
        if (idsAreKeys) {
            g.key = *keyOfId(specimens[k].id);
        } else {
            for (const Rule& r : rules) g.labels.push_back(r.given() ? r.label(specimens[k], inputs) : std::string());
            g.key.p = populations(0, g.labels[0]);
            g.key.f = families(g.key.p, g.labels[1]);
            g.key.i = rules[2].given() ? individuals({g.key.p, g.key.f}, g.labels[2]) : ++running[{g.key.p, g.key.f}];
        }
        if (replicate.given()) {
            // Each measurement is a specimen of its own, numbered in its family.
            g.replicateOf = g.key.i;
            g.replicateLabel = replicate.label(specimens[k], inputs);
            g.key.i = measurements({g.key.p, g.key.f}, std::to_string(g.replicateOf) + "/" + g.replicateLabel);
        }
        grouped.push_back(std::move(g));
    }

    std::vector<KeyNumbers> keys;
    for (const Grouped& g : grouped) keys.push_back(g.key);
    const auto repeated = [&](std::size_t first, std::size_t again) {
        const Specimen& a = specimens[first];
        const Specimen& b = specimens[again];
        return at(inputs[b.input].name, b.line) + "specimen " + specimenName(b) + " has the key " + keyText(keys[again]) +
               " of specimen " + specimenName(a) + " (" + inputs[a.input].name + ":" + std::to_string(a.line) +
               (replicate.given() ? "); both are replicate " + inQuotes(grouped[again].replicateLabel) + " of individual " +
                                        std::to_string(grouped[again].replicateOf) +
                                        ": give each measurement of an individual its own --replicate label"
                : idsAreKeys ? "); give each specimen its own key in its id"
                             : "); give each specimen its own key, or an --individual rule that tells them apart");
    };
    std::vector<Grouped> ordered;
    for (const std::size_t k : treeOrder(keys, repeated)) ordered.push_back(std::move(grouped[k]));
    return ordered;
}

std::string groupsTable(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs,
                        const std::vector<Grouped>& grouped) {
    const bool replicates = !grouped.empty() && grouped.front().replicateOf > 0;
    std::vector<std::string> header{"key",  "population", "family",           "individual",   "id",
                                    "file", "line",       "population_label", "family_label", "individual_label"};
    if (replicates) header.insert(header.end(), {"replicate_of", "replicate_label"});
    std::string text = csvLine(header);
    for (const Grouped& g : grouped) {
        const Specimen& s = specimens[g.specimen];
        std::vector<std::string> row{keyText(g.key), std::to_string(g.key.p), std::to_string(g.key.f),
                                     std::to_string(g.key.i), s.id, inputs[s.input].name, std::to_string(s.line)};
        for (std::size_t l = 0; l < 3; ++l) row.push_back(l < g.labels.size() ? g.labels[l] : std::string());
        if (replicates) row.insert(row.end(), {std::to_string(g.replicateOf), g.replicateLabel});
        text += csvLine(row);
    }
    return text;
}

}  // namespace kervano::exchange
