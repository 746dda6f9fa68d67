#pragma once
// Where this installation keeps its parts: found from the running program's own folder, so an
// installed copy works wherever it was installed and no source path is compiled in.
#include <string>

namespace kervano {

// The version of Kervano, "major.minor.patch".
const char* kervanoVersion();

// The folder of the running program, or "" when it cannot be told.
std::string programFolder();

// The bundled sample data and the plug-in folder of the installation the program belongs to.
std::string bundledDataFolder();
std::string pluginFolder();

// The user's guide of the installation: guide.md in its documentation folder ("" when the
// program's folder cannot be told). The build tree holds a copy where an installation would.
std::string userGuideFile();

}  // namespace kervano
