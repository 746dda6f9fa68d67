#pragma once
// The artwork of the plug-in windows, drawn in code: the tree's pictures by number (root,
// dataset, population, family, individual, no data) and the toolbar buttons' pictures by key.
#include <QIcon>

namespace kervano {

QIcon treePicture(int number);
enum class CommandPicture { Distances, WarpedGrid, Uniform, HalfSibs, FullSibs, GMatrix, ProcAnova };
QIcon commandPicture(CommandPicture picture);

}  // namespace kervano
