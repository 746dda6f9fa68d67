#pragma once
// The desktop program: its command line, the Qt application and the main window.

class QLocale;

namespace kervano::gui {

// The decimal separator of the reports under a regional format: its decimal point when that is
// one printable ASCII character (a report file carries it as one byte), "." otherwise.
char reportDecimalSeparator(const QLocale& locale);

// What the desktop keeps of the user's regional settings once the Qt application has taken them
// from the environment (it sets the whole C library locale): the decimal separator of the
// reports, from the regional format (QLocale); the C library's numbers in the "C" locale, so that
// files are read and written the same way whatever the settings, and its messages too, so that
// the system's reasons quoted in Kervano's messages read as the batch program gives them.
void applyRegionalSettings();

// kervano-gui [--help | --version] [FILE...]: shows the main window with the files named loaded
// and runs until it is closed; the exit status.
int runGui(int argc, char** argv);

}  // namespace kervano::gui
