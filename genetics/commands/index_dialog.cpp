/*
 * Finds and checks the score position to analyse: scorePositions supplies the upper limit, which
 * the dialog shows in its prompt and passes to indexTextAcceptable for each text tested.
 */
#include "genetics_commands.h"

namespace kervano {

i16 ANOVAIndex = 0;

i16 scorePositions(const T_MetaPhenoPop& dataset) {
    // The tests go from the outside in, so no element 0 is read from an empty list.
    if (dataset.PhenoPop.empty() || dataset.PhenoPop[0].PhenoFam.empty() ||
        dataset.PhenoPop[0].PhenoFam[0].PhenoIndiv.empty())
        raise(err::Subscript);
    return count16(dataset.PhenoPop[0].PhenoFam[0].PhenoIndiv[0].Phenotypes.size());
}

bool indexTextAcceptable(const std::string& text, i16 ANOVAIndexMaximo) {
    if (text.empty() || !isNumeric(text)) return false;
    try {
        const double value = localeValue(text);
        // With a maximum of 8, "2.5" and "8" pass while "0" and "8.4" do not.
        return value > 0 && value <= ANOVAIndexMaximo;
    } catch (const RuntimeError&) {
        return false;  // a number too large to convert is no position
    }
}

InputDialog frmInputANOVAindex(i16 ANOVAIndexMaximo) {
    return {"frmInputANOVAindex", "Enter index value (1-" + decimalText(ANOVAIndexMaximo) + "):", "1",
            [ANOVAIndexMaximo](const std::string& text) { return indexTextAcceptable(text, ANOVAIndexMaximo); }};
}

}  // namespace kervano
