#include <csignal>
#include <iostream>

#include "cli.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A file-size limit then fails the write (EFBIG) like a full disk, so the step reports it and
    // removes its unfinished report, instead of the signal ending the program mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        // The decimal separator of the user's regional settings, for the report formats; everything
        // else keeps the "C" locale, so files are read and written the same way whatever they are.
        kervano::setDecimalSeparator(kervano::regionalDecimalSeparator());
        kervano::ConsoleUi console(stderr);
        return kervano::cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, console);
    } catch (...) {
        std::cout.flush();
        return kervano::cli::reportEscaped(std::current_exception(), std::cerr);
    }
}
