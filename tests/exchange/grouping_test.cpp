// The grouping rules: which key every specimen gets, and the order the points file lists them in.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// A table of specimens: id, pop, fam, ind, then one landmark (the row number, so that each
// specimen can be told in the output).
Input table(const std::vector<std::vector<std::string>>& rows) {
    std::string text = "id,pop,fam,ind,x1,y1\n";
    // Cells are indexed without a check and written without quotes, so a row needs at least four
    // of them and no cell may contain a comma. The landmark is (r + 1, 0): the third row ends in
    // 3,0.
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
        // getline removes only the LF, so the CR of the CR LF line end is still there. The line
        // must not be empty, because pop_back on an empty string is undefined.
        line.pop_back();  // CR
        // A key has no space and a landmark line has one between x and y, which is enough to tell
        // them apart. The key stays current for the landmarks below it.
        if (line.find(' ') == std::string::npos) {
            key = line;
        } else {
            // The x value is the row number, so "1.1.2" followed by "3 0" adds "1.1.2=3". With
            // more than one landmark per specimen the key would be repeated for each.
            out += (out.empty() ? "" : " ") + key + "=" + line.substr(0, line.find(' '));
        }
    }
    return out;
}

// One string comparison per case checks both the numbers given out and the order of the specimens,
// since keysOf keeps the order of the file.
TEST(Grouping, RulesGiveKeysAndTheDataLibrarysOrder) {
    struct Case {
        std::string what;
        std::vector<std::vector<std::string>> rows;  // id, pop, fam, ind
        std::string population, family, individual;
        // The order can differ from the input because specimens are gathered by population and
        // family. The ids 2.3.4, 1.1.1, 2.1.7, 2.3.1 come out as rows 1, 4, 3, 2: population 2 and
        // its family 3 were met first, and neither is sorted by number.
        std::string keys;  // key=row, in the order written
    };
    // In the case with families inside populations, A becomes 1 and B becomes 2. Within A, x is
    // family 1 and y is 2, while the x of B starts again at 1. Row 4 is the second individual of A
    // and x, so it gets 1.1.2 and is written before row 3, which has 1.2.1.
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
        ImportOptions o;
        // The same option takes a column name or a regular expression: "pop" reads the label from
        // the column, while "^([A-Z]+)-" takes N from the id N-1 through its group.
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
    // The second row is built to fail in several ways: its pop is empty, its id does not begin
    // with N, and its ind equals that of the first row, so an individual rule alone gives both
    // specimens 1.1.1.
    const Input in = table({{"N-1", "A", "", "1"}, {"S-1", "", "", "1"}});
    // A rule that is wrong in itself is reported without a file and line, while one that fails on
    // a specimen names the line of that specimen.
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
    pattern.population = "^(a+)$";
    // With 1001 characters the id is one over the limit. The pattern would match it, so the length
    // is the only ground for refusal, and the message quotes just the first 60 characters.
    EXPECT_EQ(refusalOf({table({{std::string(1001, 'a'), "", "", ""}})}, pattern),
              "t.csv:2: specimen '" + std::string(60, 'a') +
                  "...': its id is too long for --population (more than 1000 characters); shorten it");
}

}  // namespace
}  // namespace kervano::exchange::testing
