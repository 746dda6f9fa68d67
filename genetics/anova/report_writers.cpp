/*
 * Writes a report from records the caller already holds, without computing anything or showing a
 * message. Both writers parse the design, compose the lines and hand them to writeReportLines; an
 * unknown design, a RuntimeError or exhausted memory becomes false.
 */
#include <new>

#include "anova.h"
#include "anova_report.h"

namespace kervano {

bool blnWriteAnovaReport(const std::string& path, const T_PopulationAnova& popAnova, const T_MetaPopAnova& metaAnova,
                         const std::string& design) {
    try {
        const std::optional<AnovaDesign> d = parseAnovaDesign(design);
        if (!d) return false;
        writeReportLines(path, anovaReport(popAnova, metaAnova, *d), OpenMode::Output);
        return true;
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool blnWriteRwAnovaReport(const std::string& path, const T_PopulationAnova& popAnova,
                           const T_MetaPopAnova& metaAnova, const std::string& design, i16 position) {
    try {
        const std::optional<AnovaDesign> d = parseAnovaDesign(design);
        if (!d) return false;
        // Appending lets the blocks of several positions gather in one file. A second call with
        // the same position adds its block again.
        writeReportLines(path, rwAnovaReport(popAnova, metaAnova, *d, position), OpenMode::Append);
        return true;
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kervano
