// File-system services the program needs beyond the plain Win32 calls.
#pragma once

#include <windows.h>

#include <string>

namespace toolkit {

bool FolderExists(const std::string& path);

// Changes the current directory; raises EInOutError where the host refuses.
void ChDir(const std::string& folder);

// The current directory as the host reports it: no trailing separator except at a drive root.
std::string CurrentDirectory();

// Creates the folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& folder);

// Creates or truncates the file and writes the bytes; true when all were written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Appends to an existing file; false when it is missing or the write fails.
bool AppendToFile(const std::string& path, const std::string& bytes);

// Reads what is left of an open file; false where a read fails.
bool ReadAll(HANDLE file, std::string& bytes);

// Reads a whole file, sharing it with every other reader and writer; false on failure.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// The full path of the running program's file, whatever its length.
std::string ModuleFileName();

// The absolute, normalised form of a path (".." resolved, "/" read as "\"), with short (8.3) names
// replaced by long ones where the path exists. Empty where the host cannot tell.
std::string FullPathName(const std::string& path);

// A file that is not a folder.
bool FileExists(const std::string& path);

}  // namespace toolkit
