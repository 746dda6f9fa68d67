#include <cmath>

#include "morphometry_commands.h"

namespace kervano {

double dblALFA = 0.0;

bool alphaTextAcceptable(const std::string& text) {
    if (text.empty() || !isNumeric(text)) return false;
    // Any number is taken, but only a number: a text beyond the range of a double (1e400) is
    // numeric in form and no value, and Continue could do nothing with it.
    try {
        return std::isfinite(localeValue(text));
    } catch (const RuntimeError&) {
        return false;
    }
}

InputDialog frmInputALFA() {
    InputDialog dialog{"frmInputALFA", "Enter ALPHA parameter:", "0", alphaTextAcceptable};
    dialog.remembered = true;  // the desktop opens it at the ALPHA last confirmed
    return dialog;
}

}  // namespace kervano
