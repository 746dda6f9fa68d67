#pragma once
// The desktop host: the Qt UI services, the input dialog, the plug-in catalogue, the main window
// and the program itself.
#include "gui_app.h"
#include "guide_window.h"
#include "import_dialog.h"
#include "input_dialog.h"
#include "main_window.h"
#include "plugin_catalogue.h"
#include "plugin_manifest.h"
#include "qt_ui.h"
