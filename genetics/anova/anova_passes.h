#pragma once
// The three passes of the nested ANOVA, without any message: the caller shows them.
#include "anova_design.h"
#include "anova_records.h"
#include "global/global.h"
#include "platform/platform.h"

namespace kervano {

// Why a run stopped before its results were complete; each has its own warning.
enum class AnovaStop {
    None,               // the records hold every result
    OneFamily,          // a population with fewer than two families
    NoIndividuals,      // a family without individuals
    SingleIndividuals,  // a population whose families all have one individual
};

// Fills popAnova (one element per population) and, for two populations or more, metaAnova; and,
// when given, table with the figures behind them.
// Run-time errors escape: Subscript for a dataset without populations or a position outside an
// individual's values, Overflow for more than 32767 individuals in a population, and the
// floating-point faults of every division (x/0 "Division by zero", 0/0 and overflow "Overflow").
AnovaStop computeNestedAnova(const T_MetaPhenoPop& dataset, AnovaDesign design, i16 position,
                             T_PopulationAnova& popAnova, T_MetaPopAnova& metaAnova,
                             T_AnovaTable* table = nullptr);

}  // namespace kervano
