// What the program makes safe first, before anything else it does.
#pragma once

#include <windows.h>

namespace ownership {

// Restricts the search for the DLLs the process loads later (shell32 and comctl32 at their first
// call, and whatever they load) to the system folder, through SetDefaultDllDirectories as `kernel`
// exports it. False where it exports none (Vista and 7 without update KB2533623) or the call fails:
// the older SetDllDirectory still searches the program's own folder first, where others may have
// put a DLL, so the program must not go on.
bool RestrictDllSearchToSystemFolder(HMODULE kernel);

}  // namespace ownership
