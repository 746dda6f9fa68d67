/*
 * Runs the nested ANOVA for callers in three forms: with a report and messages, silently with the
 * table figures, or with a report whose records are dropped. CalculateNestedAnova and
 * NestedAnovaTable both clear the caller's records, parse the design and hand over to
 * computeNestedAnova. They differ in how failure shows: the first displays a warning, the second
 * just returns false.
 */
#include <new>

#include "anova.h"
#include "anova_passes.h"
#include "anova_report.h"
#include "platform/platform.h"

namespace kervano {
namespace {

void warn(const char* text, const char* title) { ui().messageBox(text, style::Exclamation, title); }

}  // namespace

bool CalculateNestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, T_PopulationAnova& popAnova,
                          T_MetaPopAnova& metaAnova, const std::string& design, i16 position,
                          OpenMode scoreBlocks) {
    // Every run starts from empty records, so nothing of an earlier run can reach this report.
    popAnova = T_PopulationAnova{};
    metaAnova = T_MetaPopAnova{};
    std::string fault;
    try {
        // An unknown design has no factor and no report header: refuse it before computing.
        const std::optional<AnovaDesign> d = parseAnovaDesign(design);
        // Raised inside the try, so an unknown design ends in the same message as a run-time
        // fault.
        if (!d) raise(err::InvalidCall);
        // The three stops show their own warning and return at once, which bypasses the fault
        // message at the end and leaves the report file unwritten.
        switch (computeNestedAnova(dataset, *d, position, popAnova, metaAnova)) {
            case AnovaStop::OneFamily:
                warn(kOneFamilyWarning, kGeneticsTitle);
                return false;
            case AnovaStop::NoIndividuals:
                warn(kNoIndividualsWarning, kGeneticsTitle);
                return false;
            case AnovaStop::SingleIndividuals:
                warn(kSingleIndividualsWarning, "KERVANO");
                return false;
            case AnovaStop::None:
                break;
        }
        // A report that cannot be written is a failed run, and the user is told so.
        if (dataset.Tipo == kScoreDatasetType)
            writeReportLines(path, rwAnovaReport(popAnova, metaAnova, *d, position, scoreAxisName(dataset)),
                             scoreBlocks);
        else
            writeReportLines(path, anovaReport(popAnova, metaAnova, *d), OpenMode::Output);
        return true;
    } catch (const RuntimeError& e) {
        fault = describedWithReason(e);
    } catch (const std::bad_alloc&) {
        fault = RuntimeError(err::OutOfMemory).description;
    }
    // Reached only from the two handlers, since each path through the try that does not throw
    // returns.
    ui().messageBox(std::string(kAnovaFaultPrefix) + fault, style::Exclamation, kGeneticsTitle);
    return false;
}

bool NestedAnovaTable(const T_MetaPhenoPop& dataset, const std::string& design, i16 position,
                      T_PopulationAnova& popAnova, T_MetaPopAnova& metaAnova, T_AnovaTable& table) {
    popAnova = T_PopulationAnova{};
    metaAnova = T_MetaPopAnova{};
    table = T_AnovaTable{};
    try {
        const std::optional<AnovaDesign> d = parseAnovaDesign(design);
        // An empty d short-circuits, so nothing is computed for an unknown design. After false the
        // records may be partly filled and must not be used.
        return d && computeNestedAnova(dataset, *d, position, popAnova, metaAnova, &table) == AnovaStop::None;
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The records live only for this call; scoreBlocks keeps its declared default.
bool NestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, const std::string& design, i16 position) {
    T_PopulationAnova popAnova;
    T_MetaPopAnova metaAnova;
    return CalculateNestedAnova(path, dataset, popAnova, metaAnova, design, position);
}

}  // namespace kervano
