#pragma once
// Nested analysis of variance (families within populations) for half-sib and full-sib breeding
// designs: per-population variance components, F ratios and heritabilities, the pooled
// components of all populations together with their F ratios and QST, and the two report files.
//
// Conventions:
// - Populations, families and individuals are walked in dataset order (index 0 upwards); counts
//   and positions are checked 16-bit integers, population sizes included.
// - The analysed value of an individual is Phenotypes[position - 1]: position is the 1-based
//   phenotype position (the score column of a shape-score dataset). The caller keeps it between
//   runs and passes it in; it is no hidden module value.
// - The design is "half" or "full", compared exactly.
// - Warnings and faults are modal message boxes (style 48) through ui(): the texts of the system,
//   titled kGeneticsTitle unless the system names "KERVANO". A run that stops shows its one box
//   and never opens the report file, so the file keeps its earlier content (or stays absent).
// - No infinity or NaN is ever stored or written: every division is guarded, and 0/0, x/0 or an
//   overflow stops the run with "An error has ocurred while executing the ANOVA:" + the fault.
// - Report lines end with CR LF; numbers are "Scientific" with the user's decimal separator.
//   A report is composed in full before its file is opened, and a failed write leaves no partial
//   report behind.
#include <string>

#include "anova_design.h"
#include "anova_records.h"
#include "anova_report.h"  // writeReportLines, which the genetics reports share
#include "global/global.h"
#include "platform/platform.h"

namespace kervano {

// The default title of the genetics component's message boxes.
inline constexpr const char* kGeneticsTitle = "KervanoGenetics";

// The message texts of the analysis.
inline constexpr const char* kOneFamilyWarning = "Some population with only one family";
inline constexpr const char* kNoIndividualsWarning = "Population without individuals";
inline constexpr const char* kSingleIndividualsWarning =
    "ANOVA will not be performed. There is at least one population that has only one individual "
    "for all the families";
inline constexpr const char* kAnovaFaultPrefix = "An error has ocurred while executing the ANOVA:";

// Analyses the phenotype at position of every individual of dataset for design, and writes the
// report to path: appended as a block naming the position when dataset.Tipo is "RWA", replacing
// the file otherwise. True when the report was written; every failure has shown its message.
bool NestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, const std::string& design,
                 i16 position);

// The same with the caller's result records: emptied (the metapopulation record zeroed) at the
// start, then filled as far as the run got. Nothing escapes: faults are shown and give false.
// scoreBlocks: how the block of a shape-score dataset goes into its file (appended, or replacing
// what the file held when the user chose to replace it).
bool CalculateNestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, T_PopulationAnova& popAnova,
                          T_MetaPopAnova& metaAnova, const std::string& design, i16 position,
                          OpenMode scoreBlocks = OpenMode::Append);

// The analysis of CalculateNestedAnova without a report or a message, with the figures behind the
// components in table: false when the run stops or faults (the records are then incomplete).
bool NestedAnovaTable(const T_MetaPhenoPop& dataset, const std::string& design, i16 position,
                      T_PopulationAnova& popAnova, T_MetaPopAnova& metaAnova, T_AnovaTable& table);

// The report of a phenotype dataset: replaces the file. False, with no message, when the file
// cannot be written (no partial report is left).
bool blnWriteAnovaReport(const std::string& path, const T_PopulationAnova& popAnova,
                         const T_MetaPopAnova& metaAnova, const std::string& design);

// The report block of a shape-score dataset: appended after two empty lines, its header ending
// "  RW" + position ("  U" + position for uniform scores). False, with no message, when the file cannot be written (what the file held
// before stays, and nothing of the block).
bool blnWriteRwAnovaReport(const std::string& path, const T_PopulationAnova& popAnova,
                           const T_MetaPopAnova& metaAnova, const std::string& design, i16 position);

}  // namespace kervano
