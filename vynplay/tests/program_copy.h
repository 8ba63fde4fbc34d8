// A copy of the program's folder, as a user who moves the player has it:
// the player, its library and its plug-ins.
#pragma once

#include <string>

// Copies them from the build's folder into the folder, which must exist.
void CopyProgramFolder(const std::string &folder);
