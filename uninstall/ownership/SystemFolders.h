// The folders of the system and of its users that no uninstall may ever purge.
#pragma once

#include <string>
#include <vector>

namespace ownership {

// Their paths as the shell, the environment, the user shell folders and the profile list name them,
// whether or not each exists. Asking never creates a folder.
std::vector<std::wstring> ProtectedFolderPaths();

// The Windows folder as the system and the environment name it.
std::vector<std::wstring> WindowsFolderPaths();

}  // namespace ownership
