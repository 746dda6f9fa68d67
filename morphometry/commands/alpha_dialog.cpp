/*
 * Holds ALPHA across commands and describes its dialog, whose check refuses empty text outright.
 */
#include "morphometry_commands.h"

namespace kervano {

double dblALFA = 0.0;

bool alphaTextAcceptable(const std::string& text) { return !text.empty() && isNumeric(text); }

InputDialog frmInputALFA() { return {"frmInputALFA", "Enter ALPHA parameter:", "0", alphaTextAcceptable}; }

}  // namespace kervano
