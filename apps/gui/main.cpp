/*
 * Hands the command line to runGui and exits with its result.
 */
#include "apps/gui/gui.h"

int main(int argc, char** argv) { return kervano::gui::runGui(argc, argv); }
