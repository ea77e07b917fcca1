// The folders of the system and of its users that no uninstall may ever purge.
#pragma once

#include <string>
#include <vector>

// Resolved through the shell, the environment and the profile list, once per process; each entry is
// a full path as FullPathName gives it.
const std::vector<std::string>& ProtectedSystemFolders();

// True for a folder that must never be purged: empty or relative texts, drive and share roots, and the
// system's own folders, compared without regard to case and to a trailing separator.
bool IsProtectedFolder(const std::string& folder);
