/*
 * Turns a comma-separated list into one numeric column per covariate, or several for a factor,
 * over the individuals of a dataset. covariateColumns takes the items in turn, looking each up
 * first among the table's columns and then, through valueNumber, among the dataset's own values.
 * Columns are gathered one by one and laid out by individual at the end. The first item that fails
 * ends the work with a message in problem and no result.
 */
#include "covariates.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/platform.h"

namespace kervano::mv {
namespace {

// The cast to unsigned char matters here and in lower: the character functions are undefined for
// negative values, which a plain char beyond ASCII can have.
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<double> number(const std::string& text) {
    const std::string t = trimmed(text);
    double x = 0.0;
    const char* end = t.data() + t.size();
    // from_chars ignores the locale, so the decimal sign is a point everywhere. The whole text
    // must be used up, which rejects "1,5" and "3 cm", and the finite test rejects "inf" and
    // "nan", which from_chars accepts.
    const auto r = std::from_chars(t.data(), end, x);
    if (t.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(x)) return std::nullopt;
    return x;
}

// A value number of the dataset named by text: "3", "V3", or "RW3" for shape scores.
std::optional<int> valueNumber(const std::string& text, bool shape, int positions) {
    std::string digits = text;
    const std::string l = lower(text);
    if (shape && l.rfind("rw", 0) == 0) digits = text.substr(2);
    else if (!shape && l.rfind("v", 0) == 0) digits = text.substr(1);
    // Six digits at most keep stoi within the range of int. Signs and inner blanks fail the digit
    // test, as does the prefix of the other kind of dataset, which was not cut off.
    if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(digits);
    if (n < 1 || n > positions) return std::nullopt;
    return n;
}

// "P.F.I" of a dataset key "D.P.F.I".
std::string specimenKey(const std::string& key) {
    const std::size_t dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

}  // namespace

std::optional<CovariateColumns> covariateColumns(const T_MetaPhenoPop& dataset, const std::string& list,
                                                 const CovariateTable* table, std::vector<int>& values,
                                                 std::string& problem) {
    // values is filled as items are accepted, so after a failure it may hold the numbers of
    // earlier items; read it only when a result came back.
    problem.clear();
    values.clear();
    const bool shape = dataset.Tipo == kScoreDatasetType;
    std::vector<const T_PhenoIndiv2*> individuals;
    for (const T_PhenoPop& pop : dataset.PhenoPop)
        for (const T_PhenoFam& fam : pop.PhenoFam)
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) individuals.push_back(&ind);
    // The first individual sets the range of value numbers; the others are checked against the
    // number asked for when their values are read.
    const int positions = individuals.empty() ? 0 : static_cast<int>(individuals.front()->Phenotypes.size());
    // The rows of the table by specimen key.
    std::map<std::string, const CovariateTable::Row*> rows;
    // emplace keeps the first row where a key occurs twice. The map points into table, which must
    // stay unchanged meanwhile.
    if (table)
        for (const CovariateTable::Row& row : table->rows) rows.emplace(trimmed(row.key), &row);

    CovariateColumns out;
    std::vector<std::vector<double>> columns;  // each a column for every individual
    std::vector<std::string> seen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item = trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // An empty list fails here too, as does a trailing comma, since each leaves one empty
        // item.
        if (item.empty()) {
            problem = "--covariates: an empty item in \"" + list + "\"";
            return std::nullopt;
        }
        // This compares the text without regard to case. "3" and "V3" pass as different and are
        // caught further down by their number.
        if (std::find(seen.begin(), seen.end(), lower(item)) != seen.end()) {
            problem = "--covariates: " + item + " is named twice";
            return std::nullopt;
        }
        seen.push_back(lower(item));
        std::optional<std::size_t> column;
        if (table)
            for (std::size_t c = 0; c < table->columns.size(); ++c)
                if (lower(trimmed(table->columns[c])) == lower(item)) column = c;
        // A table column wins over a value number, so a column headed "3" hides value 3 of the
        // dataset.
        if (column) {
            // Numbers, or the levels of a factor.
            std::vector<std::string> cells;
            bool numeric = true;
            for (const T_PhenoIndiv2* ind : individuals) {
                const auto at = rows.find(specimenKey(ind->Key));
                if (at == rows.end()) {
                    problem = table->file + ": no row for specimen " + specimenKey(ind->Key) + " (covariate " + item + ")";
                    return std::nullopt;
                }
                const std::string cell = trimmed(at->second->cells[*column]);
                // A missing value stops the work instead of dropping the individual, so every
                // column keeps one entry per individual.
                if (cell.empty() || lower(cell) == "na") {
                    problem = table->file + ":" + decimalText(at->second->line) + ": specimen " + specimenKey(ind->Key) +
                              " has no value of " + item;
                    return std::nullopt;
                }
                // One cell that is no number makes the whole column a factor.
                numeric = numeric && number(cell).has_value();
                cells.push_back(cell);
            }
            const std::string name = trimmed(table->columns[*column]);
            if (numeric) {
                std::vector<double> x;
                for (const std::string& c : cells) x.push_back(*number(c));
                columns.push_back(std::move(x));
                out.names.push_back(name);
            } else {
                // This branch needs a cell that failed as a number, so levels has at least one
                // entry for the message below. Levels are compared exactly: "m" and "M" are two.
                std::vector<std::string> levels;
                for (const std::string& c : cells)
                    if (std::find(levels.begin(), levels.end(), c) == levels.end()) levels.push_back(c);
                if (levels.size() < 2) {
                    problem = "--covariates: " + name + " has one level (" + levels.front() + ") only";
                    return std::nullopt;
                }
                // Cells F, M, F, U under sex give "sex=M" with 0, 1, 0, 0 and "sex=U" with 0, 0,
                // 0, 1; F, the reference, is 0 in both. A column for F as well would make the
                // columns of the factor add up to 1 for everyone, just as an intercept does.
                for (std::size_t l = 1; l < levels.size(); ++l) {
                    std::vector<double> x;
                    for (const std::string& c : cells) x.push_back(c == levels[l] ? 1.0 : 0.0);
                    columns.push_back(std::move(x));
                    out.names.push_back(name + "=" + levels[l]);
                }
            }
        } else if (const auto v = valueNumber(item, shape, positions)) {
            std::vector<double> x;
            for (const T_PhenoIndiv2* ind : individuals) {
                if (static_cast<int>(ind->Phenotypes.size()) < *v) {
                    problem = "Individual " + ind->Key + " has " + decimalText(static_cast<long long>(ind->Phenotypes.size())) +
                              " values: value " + decimalText(*v) + " cannot be a covariate";
                    return std::nullopt;
                }
                x.push_back(ind->Phenotypes[static_cast<std::size_t>(*v - 1)].Value);
            }
            if (std::find(values.begin(), values.end(), *v) != values.end()) {
                problem = "--covariates: value " + decimalText(*v) + " is named twice";
                return std::nullopt;
            }
            values.push_back(*v);
            columns.push_back(std::move(x));
            out.names.push_back((shape ? "RW" : "V") + decimalText(*v));
        } else {
            problem = "--covariates: " + item + " is neither a value of the dataset (1 to " + decimalText(positions) + ")" +
                      (table ? " nor a column of " + table->file : "");
            return std::nullopt;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    const std::size_t q = columns.size();
    // The layout is by individual: with two covariates, the second one of individual 3 (from 0)
    // stands at 3 * 2 + 1 = 7.
    out.values.resize(individuals.size() * q);
    for (std::size_t i = 0; i < individuals.size(); ++i)
        for (std::size_t c = 0; c < q; ++c) out.values[i * q + c] = columns[c][i];
    return out;
}

}  // namespace kervano::mv
