/*
 * Turns imported specimens into three-part keys and puts them in filing order. groupSpecimens
 * compiles the rules, then either reads every key from the ids or numbers the labels the rules
 * yield, and last hands all keys to treeOrder, which refuses repeats and returns the order. A
 * Grouped entry holds an index into the specimens vector, so groupsTable has to be given the same
 * vector, in the same order, that the grouping saw. Rules or data that cannot be used end in an
 * ExchangeError that names the option or the specimen.
 */
#include "grouping.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include <re2/re2.h>

#include "csv_text.h"

namespace kervano::exchange {
namespace {

// Longer ids are refused under a pattern rule: no real id is that long.
constexpr std::size_t kMaxPatternId = 1000;

// Why a rule is no regular expression, in words: RE2 names only the construct.
std::string patternProblem(const re2::RE2& re) {
    // RE2 leaves the argument empty when it has no fragment to point at; the message then ends
    // without the "(at ...)" part.
    const std::string at = re.error_arg().empty() ? std::string() : " (at " + inQuotes(re.error_arg()) + ")";
    switch (re.error_code()) {
        case re2::RE2::ErrorMissingParen:
        case re2::RE2::ErrorUnexpectedParen: return "Mismatched '(' and ')' in regular expression";
        case re2::RE2::ErrorMissingBracket: return "Mismatched '[' and ']' in regular expression";
        case re2::RE2::ErrorBadEscape:
            // RE2 reports "\1" to "\9" as a bad escape like any other, so the two-character
            // fragment is looked at to give back-references a message of their own.
            if (re.error_arg().size() == 2 && re.error_arg()[1] >= '1' && re.error_arg()[1] <= '9')
                return "a back-reference" + at + ", which these rules do not have";
            return "an escape that means nothing" + at;
        case re2::RE2::ErrorTrailingBackslash: return "a '\\' at the end";
        case re2::RE2::ErrorBadCharClass:
        case re2::RE2::ErrorBadCharRange: return "a character class or range that is not valid" + at;
        case re2::RE2::ErrorRepeatArgument: return "a repetition with nothing to repeat" + at;
        case re2::RE2::ErrorRepeatOp: return "a repetition of a repetition" + at;
        case re2::RE2::ErrorRepeatSize: return "a repetition count above 1000" + at;
        case re2::RE2::ErrorBadPerlOp:
            return "a look-ahead, look-behind or other construct these rules do not have" + at;
        case re2::RE2::ErrorBadNamedCapture: return "a malformed named group" + at;
        case re2::RE2::ErrorPatternTooLarge: return "the expression is too large once its repetitions are spelt out";
        default: return re.error();
    }
}

// One grouping rule: a field of the specimens, or a pattern whose one group is matched in the id.
// Patterns run on RE2, in time linear in the id whatever the pattern, byte by byte as the ids are
// stored (Latin-1 semantics: "." is one byte), leftmost-first as Perl and ECMAScript match.
class Rule {
public:
    // A column name wins over a pattern: the text is compiled only when no specimen has a field of
    // that name. Empty text leaves the rule not given, with neither column nor pattern. A rule
    // that cannot be used throws here, before any specimen is labelled.
    Rule(const char* option, const std::string& text, const std::vector<Specimen>& specimens) : option_(option), text_(text) {
        if (text.empty()) return;
        // One specimen with the field is enough to make this a column rule; a specimen that lacks
        // it is refused later, in label().
        for (const Specimen& s : specimens)
            if (s.field(text)) {
                column_ = true;
                return;
            }
        std::string columns;
        if (!specimens.empty()) {
            const auto& fields = specimens.front().fields;
            // Only the first specimen's fields are listed, ten at most, to keep the message short.
            for (std::size_t k = 0; k < fields.size() && k < 10; ++k) columns += (k ? ", " : "") + inQuotes(fields[k].name);
            if (fields.size() > 10) columns += ", ...";
        }
        const std::string neither = std::string(option_) + " " + inQuotes(text) + " names no column" +
                                    (columns.empty() ? std::string(" (the data has none)") : " (the columns: " + columns + ")") +
                                    " and is no regular expression with one group around the label";
        re2::RE2::Options options;
        options.set_encoding(re2::RE2::Options::EncodingLatin1);
        // RE2 would otherwise also write a failed pattern to its own log; the exception below
        // already carries the reason.
        options.set_log_errors(false);
        pattern_ = std::make_unique<re2::RE2>(text, options);
        if (!pattern_->ok()) throw ExchangeError(neither + ": " + patternProblem(*pattern_) + "; correct the rule");
        // label() reads exactly one group. Groups written (?:...) do not count, so
        // '^(?:a|b)([0-9]+)' has one and is accepted.
        if (pattern_->NumberOfCapturingGroups() != 1)
            throw ExchangeError(neither + ": it has " + std::to_string(pattern_->NumberOfCapturingGroups()) +
                                " groups; put one pair of parentheses around the label, e.g. '^([^_]+)_'");
    }

    bool given() const { return !text_.empty(); }

    // Call it only when given() is true, since otherwise pattern_ is null. The result is never
    // empty: a missing or empty field, or an id without a usable match, throws instead.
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
        // The match may start anywhere in the id unless the pattern is anchored: '^([^_]+)_' on
        // "A12_3" gives "A12". The piece points into s.id, which is why it is copied on return.
        re2::StringPiece group;
        if (!re2::RE2::PartialMatch(s.id, *pattern_, &group) || group.empty())
            throw ExchangeError(where + ": its id does not match " + option_ + " " + inQuotes(text_) +
                                " (or its group is empty); change the rule or the id");
        return std::string(group);
    }

private:
    // Only the pointer is kept, so the option name must outlive the rule; the string literals
    // passed below do.
    const char* option_;
    std::string text_;
    bool column_ = false;
    std::unique_ptr<re2::RE2> pattern_;
};

// Numbers 1, 2, ... for labels in order of first appearance, within a context.
template <class Context>
class Numbering {
public:
    // A new label goes in as 0 and then takes the next number of its context; a known one keeps
    // its number. Labels b, a, b in one context give 1, 2, 1, and another context starts again at
    // 1.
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

// Sorts by rank of population, rank of family, then position. Keys 2.1.1, 1.1.1, 2.2.1, 2.1.5 get
// population ranks 0, 1, 0, 0 and family ranks 0, 1, 2, 0, so the order is 0, 3, 2, 1: population
// 2 stays first and 2.1.5 moves up to its family.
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
        // Family ranks run on across populations; that does no harm, because the population rank
        // is compared first.
        const long f = famRank.try_emplace({key.p, key.f}, static_cast<long>(famRank.size())).first->second;
        rank.emplace_back(p, f, k);
    }
    // The position as last element makes every tuple distinct, so the unstable sort still keeps
    // individuals in input order.
    std::sort(rank.begin(), rank.end());
    std::vector<std::size_t> order;
    for (const auto& r : rank) order.push_back(std::get<2>(r));
    return order;
}

std::vector<Grouped> groupSpecimens(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs,
                                    const ImportOptions& options) {
    // The order population, family, individual is relied on below: labels[0] to labels[2] and the
    // columns of groupsTable follow it.
    const Rule rules[3] = {{"--population", options.population, specimens},
                           {"--family", options.family, specimens},
                           {"--individual", options.individual, specimens}};
    // The replicate rule groups nothing: it tells the measurements of one individual apart.
    const Rule replicate("--replicate", options.replicate, specimens);
    const bool anyRule = rules[0].given() || rules[1].given() || rules[2].given();
    // Without rules, a key of more than three parts would be numbered as any other id and its
    // parts lost without a word.
    if (!anyRule)
        for (const Specimen& s : specimens)
            if (keyParts(s.id) > 3)
                throw ExchangeError(at(inputs[s.input].name, s.line) + "specimen " + specimenName(s) + ": " +
                                    longKeyProblem(s.id) +
                                    ": give --population, --family and --individual rules that read its parts, such "
                                    "as --family '^[0-9]+\\.([0-9]+)\\.'");
    // All or nothing: a single id that is no key makes every specimen be numbered by appearance. A
    // replicate rule alone does not stop ids from being keys.
    bool idsAreKeys = !anyRule;
    for (std::size_t k = 0; idsAreKeys && k < specimens.size(); ++k) idsAreKeys = keyOfId(specimens[k].id).has_value();
    // Without keys or an individual rule, each specimen would get a running number as an
    // individual of its own, and no two measurements could share one.
    if (replicate.given() && !idsAreKeys && !rules[2].given())
        throw ExchangeError(at(inputs.empty() ? std::string("import") : inputs.front().name, 0) +
                            "--replicate needs the individual each specimen measures: add an --individual rule, or "
                            "give every specimen an id that is its individual's key P.F.I");

    std::vector<Grouped> grouped;
    // Each level is numbered within the one above, so the same family label in two populations
    // makes two families. Populations have no level above and share the constant context 0.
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
            // A rule not given yields "" for every specimen, so without a population rule all of
            // them fall into population 1.
            for (const Rule& r : rules) g.labels.push_back(r.given() ? r.label(specimens[k], inputs) : std::string());
            g.key.p = populations(0, g.labels[0]);
            g.key.f = families(g.key.p, g.labels[1]);
            g.key.i = rules[2].given() ? individuals({g.key.p, g.key.f}, g.labels[2]) : ++running[{g.key.p, g.key.f}];
        }
        if (replicate.given()) {
            // Each measurement is a specimen of its own, numbered in its family.
            g.replicateOf = g.key.i;
            g.replicateLabel = replicate.label(specimens[k], inputs);
            // The individual's number has no "/" in it, so the joined text cannot be the same for
            // two different pairs. Individuals 1, 1, 2 with replicates a, b, a become 1, 2, 3; a
            // pair that comes again gets its old number and is refused by treeOrder.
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
    // treeOrder has finished, and with it any use of grouped by the message above, before the
    // first entry is moved out.
    for (const std::size_t k : treeOrder(keys, repeated)) ordered.push_back(std::move(grouped[k]));
    return ordered;
}

std::string groupsTable(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs,
                        const std::vector<Grouped>& grouped) {
    // A replicate rule applies to every specimen or to none, so the first entry speaks for the
    // table.
    const bool replicates = !grouped.empty() && grouped.front().replicateOf > 0;
    std::vector<std::string> header{"key",  "population", "family",           "individual",   "id",
                                    "file", "line",       "population_label", "family_label", "individual_label"};
    if (replicates) header.insert(header.end(), {"replicate_of", "replicate_label"});
    std::string text = csvLine(header);
    for (const Grouped& g : grouped) {
        const Specimen& s = specimens[g.specimen];
        std::vector<std::string> row{keyText(g.key), std::to_string(g.key.p), std::to_string(g.key.f),
                                     std::to_string(g.key.i), s.id, inputs[s.input].name, std::to_string(s.line)};
        // Labels are empty when the keys came from the ids; blank cells keep the later columns
        // under their headings.
        for (std::size_t l = 0; l < 3; ++l) row.push_back(l < g.labels.size() ? g.labels[l] : std::string());
        if (replicates) row.insert(row.end(), {std::to_string(g.replicateOf), g.replicateLabel});
        text += csvLine(row);
    }
    return text;
}

}  // namespace kervano::exchange
