#pragma once
// Covariates as fixed effects of the nested model: the values of the dataset itself (by number,
// or by name as the report names them), or the columns of a table of the specimens (numbers, or
// the levels of a factor such as sex).
#include <optional>
#include <string>
#include <vector>

#include "global/global.h"
#include "nested_scores.h"

namespace kervano::mv {

// A table of the specimens as its reader gives it: named columns and one row per specimen,
// keyed "P.F.I" (population, family and individual numbers, as the dataset's keys end).
struct CovariateTable {
    std::string file;
    std::vector<std::string> columns;
    struct Row {
        std::string key;
        long line = 0;  // in the file, for messages
        std::vector<std::string> cells;
    };
    std::vector<Row> rows;
};

// The covariates list names, for every individual of dataset in dataset order. Items are
// separated by commas: a value number ("3") or name ("V3"; "RW3" for shape scores) of the
// dataset, or a column of table, found without regard to case. A table column whose cells are
// all numbers ("." decimals) is one covariate; any other is a factor whose levels, in order of
// first appearance, give one column each but the first (the reference), named "column=level".
// values receives the value numbers used. Nothing, with problem saying why, when an item names
// nothing, names something twice, or an individual has no row or no number there.
std::optional<CovariateColumns> covariateColumns(const T_MetaPhenoPop& dataset, const std::string& list,
                                                 const CovariateTable* table, std::vector<int>& values,
                                                 std::string& problem);

}  // namespace kervano::mv
