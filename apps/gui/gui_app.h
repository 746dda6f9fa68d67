#pragma once
// The desktop program: its command line, the Qt application and the main window.

class QLocale;

namespace kervano::gui {

// The decimal separator of the reports under a regional format: its decimal point when that is
// one printable ASCII character (a report file carries it as one byte), "." otherwise.
char reportDecimalSeparator(const QLocale& locale);

// kervano-gui [--help | --version] [FILE...]: shows the main window with the files named loaded
// and runs until it is closed; the exit status.
int runGui(int argc, char** argv);

}  // namespace kervano::gui
