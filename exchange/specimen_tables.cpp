// The tables of the specimens the genetics reads beside the dataset: covariates and neutral
// marker genotypes (exchange.h).
#include <algorithm>
#include <map>

#include "imported_landmarks.h"
#include "table_fields.h"

namespace kervano::exchange {
namespace {

// tableOf fills this so that every row has as many fields as the header; the readers rely on that
// when they index fields by a header column.
struct Table {
    std::vector<std::string> header;
    // 0 means that tableOf has met no header yet.
    long headerLine = 0;
    struct Row {
        std::vector<std::string> fields;
        long line = 0;
    };
    std::vector<Row> rows;
};

// The lines of a table within the size bound (checked before anything is split).
Source sourceOf(const Input& input) {
    if (input.bytes.size() > kMostTableBytes)
        throw ExchangeError(at(input.name, 0) + "the table holds more than " + std::to_string(kMostTableBytes >> 20) +
                            " MiB; split it");
    return Source{input.name, 0, splitLines(input.bytes)};
}

// The header and rows of a table within the bounds, each row as long as the header.
Table tableOf(const Source& source) {
    Table t;
    char separator = 0;
    for (const Line& line : source.lines) {
        if (isBlankText(line.text)) continue;
        // Chosen once, from the first line that is not blank, and kept for all rows; a different
        // separator further down shows up as a wrong field count.
        if (!separator) separator = separatorOf(line.text);
        std::vector<std::string> fields = fieldsOf(source, line, separator);
        if (t.headerLine == 0) {
            // One column above the limit is allowed, which leaves room for the column that names
            // the specimen or population.
            if (fields.size() > kMostTableColumns + 1)
                refuse(source, line.number, "more than " + std::to_string(kMostTableColumns) + " columns");
            t.header = std::move(fields);
            t.headerLine = line.number;
            continue;
        }
        if (fields.size() != t.header.size())
            refuse(source, line.number, std::to_string(fields.size()) + " fields where the header (line " +
                                            std::to_string(t.headerLine) + ") has " + std::to_string(t.header.size()) +
                                            "; check for a missing or an extra separator");
        // Tested before the append, so exactly kMostTableRows rows pass and the next one is
        // refused.
        if (t.rows.size() == kMostTableRows) refuse(source, line.number, "more than " + std::to_string(kMostTableRows) + " rows");
        t.rows.push_back({std::move(fields), line.number});
    }
    if (t.headerLine == 0) refuse(source, 0, "the table is empty");
    if (t.rows.empty()) refuse(source, t.headerLine, "the table has a header and no rows");
    return t;
}

// Gives the first match when several headers differ only in case or not at all.
std::optional<std::size_t> column(const Table& t, std::string_view name) {
    for (std::size_t c = 0; c < t.header.size(); ++c)
        if (equalsIgnoringCase(t.header[c], name)) return c;
    return std::nullopt;
}

// A key P.F.I of three counts from 1 (any other text: nothing).
std::optional<std::vector<long>> keyNumbers(std::string_view text) {
    // Splits at each dot and leaves the number of parts to the callers: "3.12.7" gives 3, 12 and
    // 7, "3" gives a single part, and "0.1.2" gives nothing because counts start at 1.
    std::vector<long> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const Count c = parseCount(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!c.ok || c.tooLarge || c.value < 1) return std::nullopt;
        parts.push_back(c.value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// The whole field must match. A half-typed "0/124" is not untyped here, so readMarkerTable goes on
// to refuse it instead of skipping it.
bool isUntyped(std::string_view g) {
    return g.empty() || equalsIgnoringCase(g, "na") || g == "-" || g == "?" || g == "0/0";
}

// A slash inside a name is refused, so "1/2/3", cut at its first slash into "1" and "2/3", is no
// genotype. The cast to unsigned char keeps bytes above 0x7f, as in UTF-8 names, from comparing as
// negative and being refused.
bool isAlleleName(std::string_view a) {
    if (a.empty() || a.size() > 32) return false;
    for (const char c : a)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '"' || c == ',' || c == ';' || c == 0x7f) return false;
    return true;
}

}  // namespace

// Rows keep the file's order, and their cells are handed on as text without a check of their
// content. A specimen may appear only once, whichever way the table spells its key.
mv::CovariateTable readCovariateTable(const Input& input) {
    const Source source = sourceOf(input);
    const Table t = tableOf(source);
    mv::CovariateTable out;
    out.file = input.name;
    const auto key = column(t, "key");
    const auto pop = column(t, "population"), fam = column(t, "family"), ind = column(t, "individual");
    // Past this check either key is set or the other three all are, which the dereferences below
    // depend on.
    if (!key && !(pop && fam && ind))
        refuse(source, t.headerLine, "no column \"key\" (P.F.I) nor the columns \"population\", \"family\" and \"individual\" "
                                     "name the specimens; add one");
    std::vector<std::size_t> keep;
    for (std::size_t c = 0; c < t.header.size(); ++c) {
        // When there is a key column, columns named population, family or individual are kept as
        // ordinary covariates; otherwise those three form the key and are left out.
        const bool keyColumn = key ? c == *key : (c == *pop || c == *fam || c == *ind);
        if (keyColumn) continue;
        if (t.header[c].empty()) refuse(source, t.headerLine, "column " + std::to_string(c + 1) + " has no name; name it");
        keep.push_back(c);
        out.columns.push_back(t.header[c]);
    }
    std::map<std::string, long> seen;
    for (const Table::Row& row : t.rows) {
        std::string k;
        if (key) {
            const auto parts = keyNumbers(row.fields[*key]);
            if (!parts || parts->size() != 3)
                refuse(source, row.line, "the key " + inQuotes(row.fields[*key]) + " is not P.F.I (three numbers from 1)");
            // Rebuilt from the parsed numbers so that both layouts give the same form of key, and
            // duplicates are compared in that form.
            k = std::to_string((*parts)[0]) + "." + std::to_string((*parts)[1]) + "." + std::to_string((*parts)[2]);
        } else {
            // The order is fixed here, not taken from the header: individual 7, family 12 and
            // population 3 give "3.12.7" wherever their columns stand.
            for (const std::size_t c : {*pop, *fam, *ind}) {
                const Count n = parseCount(row.fields[c]);
                if (!n.ok || n.tooLarge || n.value < 1)
                    refuse(source, row.line, t.header[c] + " " + inQuotes(row.fields[c]) + " is not a number from 1 to 32 767");
                k += (k.empty() ? "" : ".") + std::to_string(n.value);
            }
        }
        // On a duplicate, emplace leaves the old entry alone, so the message can name the line of
        // the first one.
        const auto [at, fresh] = seen.emplace(k, row.line);
        if (!fresh) refuse(source, row.line, "specimen " + k + " again (first on line " + std::to_string(at->second) + ")");
        mv::CovariateTable::Row r{k, row.line, {}};
        // Follows keep, as out.columns does, so cell n of a row belongs to column n.
        for (const std::size_t c : keep) r.cells.push_back(row.fields[c]);
        out.rows.push_back(std::move(r));
    }
    return out;
}

// Tallies genotypes by locus and population. At every locus the copies and heterozygotes of each
// population have one entry per name in that locus's alleles, in the same order; both a new
// population and a new allele must preserve this.
mv::MarkerData readMarkerTable(const Input& input) {
    const Source source = sourceOf(input);
    const Table t = tableOf(source);
    if (!equalsIgnoringCase(t.header.front(), "population") && !equalsIgnoringCase(t.header.front(), "key"))
        refuse(source, t.headerLine, "the first column is " + inQuotes(t.header.front()) +
                                         "; a marker table starts with the column \"population\" (or \"key\")");
    if (t.header.size() < 2) refuse(source, t.headerLine, "the header names no locus");
    mv::MarkerData m;
    m.file = input.name;
    for (std::size_t c = 1; c < t.header.size(); ++c) {
        if (t.header[c].empty()) refuse(source, t.headerLine, "locus " + std::to_string(c) + " has no name; name it");
        // An exact comparison: names that differ only in case are two loci.
        if (std::find(m.loci.begin(), m.loci.end(), t.header[c]) != m.loci.end())
            refuse(source, t.headerLine, "the locus " + inQuotes(t.header[c]) + " is named twice");
        m.loci.push_back(t.header[c]);
    }
    const std::size_t loci = m.loci.size();
    m.alleles.resize(loci);
    m.samples.resize(loci);
    std::map<std::string, std::size_t> populations;
    for (const Table::Row& row : t.rows) {
        const auto parts = keyNumbers(row.fields[0]);
        if (!parts || (parts->size() != 1 && parts->size() != 3))
            refuse(source, row.line, "the population " + inQuotes(row.fields[0]) +
                                         " is neither a number from 1 to 32 767 nor a specimen key P.F.I");
        // Only the population number counts: rows "2" and "2.1.5" both add to population "2".
        const std::string label = std::to_string(parts->front());
        // The current size becomes the index of a new population; for a known label emplace
        // ignores it and returns the stored index.
        auto [at, fresh] = populations.emplace(label, m.populations.size());
        if (fresh) {
            m.populations.push_back(label);
            // Added at every locus, even one where this population has no typed specimen, so that
            // index i is valid in all samples.
            for (mv::LocusSample& s : m.samples) {
                s.typed.push_back(0);
                s.copies.emplace_back();
                s.heterozygotes.emplace_back();
            }
            // Every locus's alleles so far, for the new population.
            for (std::size_t l = 0; l < loci; ++l) {
                m.samples[l].copies.back().assign(m.alleles[l].size(), 0);
                m.samples[l].heterozygotes.back().assign(m.alleles[l].size(), 0);
            }
        }
        const std::size_t i = at->second;
        for (std::size_t l = 0; l < loci; ++l) {
            const std::string& g = row.fields[l + 1];
            if (isUntyped(g)) continue;
            const std::size_t slash = g.find('/');
            const std::string_view a = std::string_view(g).substr(0, slash == std::string::npos ? g.size() : slash);
            const std::string_view b = slash == std::string::npos ? std::string_view() : std::string_view(g).substr(slash + 1);
            const auto where = "locus " + inQuotes(m.loci[l]) + ": ";
            if (slash == std::string::npos || !isAlleleName(a) || !isAlleleName(b))
                refuse(source, row.line, where + inQuotes(g) +
                                             " is not a genotype; write its two alleles as 120/124 or A/T, or NA when it was not typed");
            // "0/0" was skipped above as untyped, so a zero here means that just one allele is
            // missing.
            if (a == "0" || b == "0")
                refuse(source, row.line, where + inQuotes(g) + " has one allele missing; write NA when the locus was not typed");
            mv::LocusSample& s = m.samples[l];
            // Returns the index of a name at this locus, adding it when new. The 255th name is
            // still accepted and the 256th refused.
            const auto allele = [&](std::string_view name) {
                std::vector<std::string>& names = m.alleles[l];
                const auto found = std::find(names.begin(), names.end(), name);
                if (found != names.end()) return static_cast<std::size_t>(found - names.begin());
                if (names.size() == 255) refuse(source, row.line, where + "more than 255 alleles");
                names.emplace_back(name);
                // Populations met earlier get a zero for the new allele too, which keeps their
                // vectors as long as names.
                for (std::size_t k = 0; k < s.copies.size(); ++k) {
                    s.copies[k].push_back(0);
                    s.heterozygotes[k].push_back(0);
                }
                return names.size() - 1;
            };
            // Both lookups come before the counting, since a new name lengthens the vectors
            // indexed below.
            const std::size_t x = allele(a), y = allele(b);
            // "120/124" adds one copy and one heterozygote to each allele; "120/120" adds two
            // copies to one allele and no heterozygote. The copies of a population at a locus thus
            // sum to twice its typed count.
            ++s.typed[i];
            ++s.copies[i][x];
            ++s.copies[i][y];
            if (x != y) {
                ++s.heterozygotes[i][x];
                ++s.heterozygotes[i][y];
            }
        }
    }
    return m;
}

// The path also serves as the name in refusals and in the result's file field.
mv::CovariateTable readCovariateFile(const std::string& path) {
    return readCovariateTable({path, readFile(path, kMostTableBytes)});
}

mv::MarkerData readMarkerFile(const std::string& path) { return readMarkerTable({path, readFile(path, kMostTableBytes)}); }

}  // namespace kervano::exchange
