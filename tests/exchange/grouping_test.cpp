// The grouping rules: which key every specimen gets, and the order the points file lists them in.
#include <gtest/gtest.h>

#include <sstream>

#include "exchange/text.h"
#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// A table of specimens: id, pop, fam, ind, then one landmark (the row number, so that each
// specimen can be told in the output).
Input table(const std::vector<std::vector<std::string>>& rows) {
    std::string text = "id,pop,fam,ind,x1,y1\n";
    for (std::size_t r = 0; r < rows.size(); ++r)
        text += rows[r][0] + "," + rows[r][1] + "," + rows[r][2] + "," + rows[r][3] + "," + std::to_string(r + 1) + ",0\n";
    return {"t.csv", text};
}

// "key=row" for each specimen of the points file, in its order.
std::string keysOf(const std::string& points) {
    std::istringstream in(points);
    std::string line, out, key;
    std::getline(in, line);  // the marker
    while (std::getline(in, line)) {
        // getline removes only the LF, so every line must still end in CR here, or its last
        // character would be lost.
        line.pop_back();  // CR
        if (line.find(' ') == std::string::npos) {
            key = line;
        } else {
            out += (out.empty() ? "" : " ") + key + "=" + line.substr(0, line.find(' '));
        }
    }
    return out;
}

TEST(Grouping, RulesGiveKeysAndTheDataLibrarysOrder) {
    struct Case {
        std::string what;
        std::vector<std::vector<std::string>> rows;  // id, pop, fam, ind
        std::string population, family, individual;
        std::string keys;  // key=row, in the order written
    };
    // Specimens are filed by population, then family, in order of first appearance, not sorted. In
    // the second case population 2 comes first with its families 3 and 1, so row 4 (2.3.1) moves
    // up behind row 1, and row 2 (1.1.1) goes last. Family numbers start again in each population:
    // x is family 1 under both A and B. The part 32768 is one above the largest signed 16-bit
    // number, and that one id puts every row under the default rule, so even the id 1.1.1 gets the
    // new key 1.1.2.
    const std::vector<Case> cases{
        {"no rule: population 1, family 1, running numbers",
         {{"a", "", "", ""}, {"b", "", "", ""}, {"c", "", "", ""}}, "", "", "", "1.1.1=1 1.1.2=2 1.1.3=3"},
        {"ids that are all keys give their numbers, filed in order of first appearance",
         {{"2.3.4", "", "", ""}, {"1.1.1", "", "", ""}, {"2.1.7", "", "", ""}, {"2.3.1", "", "", ""}}, "", "", "",
         "2.3.4=1 2.3.1=4 2.1.7=3 1.1.1=2"},
        {"negative and zero key numbers are keys too",
         {{"-1.0.5", "", "", ""}, {"0.0.0", "", "", ""}}, "", "", "", "-1.0.5=1 0.0.0=2"},
        {"ids of which only some are keys: the default rule",
         {{"1.1.1", "", "", ""}, {"x", "", "", ""}}, "", "", "", "1.1.1=1 1.1.2=2"},
        {"key parts beyond 16 bits are no key",
         {{"1.1.32768", "", "", ""}, {"1.1.1", "", "", ""}}, "", "", "", "1.1.1=1 1.1.2=2"},
        {"a population column: labels numbered in order of first appearance",
         {{"a", "B", "", ""}, {"b", "A", "", ""}, {"c", "B", "", ""}}, "pop", "", "", "1.1.1=1 1.1.2=3 2.1.1=2"},
        {"a column name is found whatever its case",
         {{"a", "B", "", ""}, {"b", "A", "", ""}}, "POP", "", "", "1.1.1=1 2.1.1=2"},
        {"a pattern on the id",
         {{"N-1", "", "", ""}, {"S-1", "", "", ""}, {"N-2", "", "", ""}}, "^([A-Z]+)-", "", "",
         "1.1.1=1 1.1.2=3 2.1.1=2"},
        {"families are numbered within their population",
         {{"a", "A", "x", ""}, {"b", "B", "x", ""}, {"c", "A", "y", ""}, {"d", "A", "x", ""}}, "pop", "fam", "",
         "1.1.1=1 1.1.2=4 1.2.1=3 2.1.1=2"},
        {"a family rule alone: population 1",
         {{"a", "", "x", ""}, {"b", "", "y", ""}, {"c", "", "x", ""}}, "", "fam", "", "1.1.1=1 1.1.2=3 1.2.1=2"},
        {"individual labels are numbered too, not taken as numbers",
         {{"a", "", "", "7"}, {"b", "", "", "3"}}, "", "", "ind", "1.1.1=1 1.1.2=2"},
        {"rules win over ids that are keys",
         {{"5.5.5", "A", "", ""}, {"6.6.6", "A", "", ""}}, "pop", "", "", "1.1.1=1 1.1.2=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty rule counts as not given. A rule may be a column name or a regular expression
        // with one group, which is matched against the id.
        ImportOptions o;
        o.population = c.population;
        o.family = c.family;
        o.individual = c.individual;
        EXPECT_EQ(keysOf(importInputs({table(c.rows)}, o).data), c.keys);
    }
}

TEST(Grouping, TheRulesOwnRefusals) {
    struct Case {
        std::string what;
        std::string population, individual;
        std::string message;
    };
    // One table serves all the cases. The population of S-1 is empty and both specimens have the
    // individual label 1, so 'pop' fails on the empty cell and 'ind' gives both the key 1.1.1.
    const Input in = table({{"N-1", "A", "", "1"}, {"S-1", "", "", "1"}});
    const std::vector<Case> cases{
        {"a pattern without a group", "^N", "",
         "--population '^N' names no column (the columns: 'pop', 'fam', 'ind') and is no regular expression with one group "
         "around the label: it has 0 groups; put one pair of parentheses around the label, e.g. '^([^_]+)_'"},
        {"no pattern at all", "(", "",
         "--population '(' names no column (the columns: 'pop', 'fam', 'ind') and is no regular expression with one group "
         "around the label: Mismatched '(' and ')' in regular expression; correct the rule"},
        {"an id the pattern misses", "^(N)", "",
         "t.csv:3: specimen 'S-1': its id does not match --population '^(N)' (or its group is empty); change the rule "
         "or the id"},
        {"an empty column value", "pop", "", "t.csv:3: specimen 'S-1' has an empty 'pop' for --population; fill it in"},
        {"two specimens the rules do not tell apart", "", "ind",
         "t.csv:3: specimen 'S-1' has the key 1.1.1 of specimen 'N-1' (t.csv:2); give each specimen its own key, or an "
         "--individual rule that tells them apart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportOptions o;
        o.population = c.population;
        o.individual = c.individual;
        EXPECT_EQ(refusalOf({in}, o), c.message);
    }
    // Under a pattern, an id longer than any real one is refused before it reaches the matcher.
    ImportOptions pattern;
    // The pattern itself would match 1001 letters a, so the length alone causes the refusal. The
    // message shows just the first 60 characters of the id.
    pattern.population = "^(a+)$";
    EXPECT_EQ(refusalOf({table({{std::string(1001, 'a'), "", "", ""}})}, pattern),
              "t.csv:2: specimen '" + std::string(60, 'a') +
                  "...': its id is too long for --population (more than 1000 characters); shorten it");
}

// A key of more than three parts (population.sire.dam.offspring) is refused without rules, as it
// would otherwise be numbered as any other id, and read by the rules the user gives.
TEST(Grouping, KeysOfMoreThanThreePartsAreRefusedWithoutRulesAndReadByThem) {
    // The refusals below differ in place, specimen and key, and share this ending.
    const std::string remedy =
        " has 4 parts, and a key has three, population.family.individual (such as 1.2.3): give --population, --family "
        "and --individual rules that read its parts, such as --family '^[0-9]+\\.([0-9]+)\\.'";
    const Input points{"four.txt", "[KERVANO-POINTS]\n1.1.1.1\n0 0\n1 0\n0 1\n1.1.1.2\n0 0\n2 0\n0 2\n1.2.1.1\n0 0\n3 0\n0 3\n"};
    const Input tps{"four.tps", "LM=3\n0 0\n1 0\n0 1\nID=1.1.1.1\nLM=3\n0 0\n2 0\n0 2\nID=1.1.1.2\n"};
    // One id of four parts is enough for the refusal, even beside an id that is no key at all.
    const Input mixed = table({{"a", "", "", ""}, {"1.1.1.1", "", "", ""}});
    EXPECT_EQ(refusalOf({points}), "four.txt:2: specimen '1.1.1.1': the key '1.1.1.1'" + remedy);
    EXPECT_EQ(refusalOf({tps}), "four.tps:1: specimen '1.1.1.1': the key '1.1.1.1'" + remedy);
    EXPECT_EQ(refusalOf({mixed}), "t.csv:3: specimen '1.1.1.1': the key '1.1.1.1'" + remedy);

    // The sire is the family, the dam and offspring number the individual.
    ImportOptions rules;
    rules.population = "^([0-9]+)\\.";
    rules.family = "^[0-9]+\\.([0-9]+)\\.";
    rules.individual = "^[0-9]+\\.[0-9]+\\.([0-9]+\\.[0-9]+)$";
    EXPECT_EQ(importInputs({points}, rules).data, pointsFile({{"1.1.1", {"0 0", "1 0", "0 1"}},
                                                              {"1.1.2", {"0 0", "2 0", "0 2"}},
                                                              {"1.2.1", {"0 0", "3 0", "0 3"}}}));
    EXPECT_EQ(importInputs({tps}, rules).data,
              pointsFile({{"1.1.1", {"0 0", "1 0", "0 1"}}, {"1.1.2", {"0 0", "2 0", "0 2"}}}));

    // A phenotypes file is imported without rules: its keys must have three parts.
    EXPECT_EQ(refusalOf({{"four-values.txt", "[KERVANO-PHENOTYPES]\n1.1.1\n2.5\n1.1.1.2\n3.5\n"}}),
              "four-values.txt:4: the key '1.1.1.2' has 4 parts, and a key has three, population.family.individual "
              "(such as 1.2.3): number every individual with three parts");
}

// The patterns as the guide describes them: found anywhere in the id, the leftmost match taken
// as Perl takes it, the ids' bytes as they are; constructs that need backtracking are refused.
TEST(Grouping, PatternsFollowTheDocumentedSyntax) {
    struct Case {
        std::string pattern, id, label;
    };
    // (a|ab) takes the first alternative that fits, a, and not the longer ab. A (?:...) group does
    // not count as the one group, while a named group does. Under (?i) the label keeps the
    // capitals of the id. A dot matches one byte, so it takes C3 alone from the two-byte character
    // C3 BC.
    const std::vector<Case> cases{
        {"_([0-9]+)$", "north_A_12", "12"},
        {"([A-Z])", "north_A_12", "A"},
        {"^([a-z]+?)_", "ab_cd_1", "ab"},
        {"(a|ab)", "ab_1", "a"},
        {"_(\\d+)_", "x_42_y", "42"},
        {"(?i)^(north|south)_", "NORTH_1", "NORTH"},
        {"^(?P<site>[a-z]+)_", "north_A", "north"},
        {"^(?:[a-z]+)_([A-Z])", "north_B_1", "B"},
        {"^([^_]+)_", "Z\xC3\xBCrich_1", "Z\xC3\xBCrich"},
        {"^(.)", "\xC3\xBC_1", "\xC3"},
        {"\\b([a-z])\\b", "pop-a-12", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " on " + c.id);
        ImportOptions o;
        o.population = c.pattern;
        const Imported result = importInputs({table({{c.id, "", "", ""}})}, o);
        // The row ends with the population, family and individual labels, the last two empty here.
        // The commas and the line end around the label make it match whole: where a is expected,
        // ab would not pass.
        EXPECT_NE(result.groups.find("," + c.label + ",,\n"), std::string::npos) << result.groups;
    }

    struct Refusal {
        std::string pattern, problem;
    };
    // A fragment after "at" is the part of the pattern that is refused, such as {1001} against the
    // limit of 1000; the two mismatched cases quote none. (a)\1 has exactly one group, so the
    // back-reference is what refuses it, not the group count.
    const std::vector<Refusal> refusals{
        {"(a)\\1", "a back-reference (at '\\1'), which these rules do not have"},
        {"(?=a)(a)", "a look-ahead, look-behind or other construct these rules do not have (at '(?=')"},
        {"(a{1001})", "a repetition count above 1000 (at '{1001}')"},
        {"([z-a])", "a character class or range that is not valid (at 'z-a')"},
        {"([a)", "Mismatched '[' and ']' in regular expression"},
        {"(a))", "Mismatched '(' and ')' in regular expression"},
        {"(*a)", "a repetition with nothing to repeat (at '*')"},
        {"(a**)", "a repetition of a repetition (at '**')"},
        {"(\\q)", "an escape that means nothing (at '\\q')"},
        {"([[:alpah:]])", "a character class or range that is not valid (at '[:alpah:]')"},
    };
    const Input in = table({{"a_1", "", "", ""}});
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.pattern);
        ImportOptions o;
        o.population = r.pattern;
        EXPECT_EQ(refusalOf({in}, o), "--population " + inQuotes(r.pattern) +
                                          " names no column (the columns: 'pop', 'fam', 'ind') and is no regular "
                                          "expression with one group around the label: " +
                                          r.problem + "; correct the rule");
    }
}

}  // namespace
}  // namespace kervano::exchange::testing
