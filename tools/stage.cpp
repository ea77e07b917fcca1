// stage.exe: installs a sample of the series the way its installer would, for the demo, the tests
// and the benchmark. Run under Wine (or on Windows) as a console program.
//
//   stage.exe [--root FOLDER] [--files N] [--quoted] [--args TEXT] [--leave-out VALUE]...
//             [--readonly-shortcut] [--hidden-file] [--unrelated] [--hold FILE] [--program EXE]
//             [--remove]
//
// --root       the folder above the program folder (default C:\Tavélin Edu Series\)
// --files      further files spread over the program folders
// --quoted     "UninstallString" with the program path in quotes; --args appends arguments
// --leave-out  a record value not to write (IniFile, Shortcuts, DesktopShortcuts, UninstallString,
//              DisplayName); may repeat
// --unrelated  user files beside the series (in the folder above --root), which must survive
// --hold       keeps that staged file open without delete sharing until a line arrives on stdin
// --program    the file installed as UNINST.EXE (default: Uninstall.exe beside this tool)
// --remove     removes a series staged with the same options instead
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "series.h"
#include "toolkit/base/Handles.h"

namespace {

std::string Beside(const std::string& name) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, length);
  return self.substr(0, self.find_last_of('\\') + 1) + name;
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string ParentOf(const std::string& folder) {
  std::string trimmed = folder.substr(0, folder.size() - 1);
  return trimmed.substr(0, trimmed.find_last_of('\\') + 1);
}

int Usage() {
  std::fprintf(stderr,
               "usage: stage.exe [--root FOLDER] [--files N] [--quoted] [--args TEXT] [--leave-out VALUE]...\n"
               "                 [--readonly-shortcut] [--hidden-file] [--unrelated] [--hold FILE]\n"
               "                 [--program EXE] [--remove]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = std::string("C:\\") + series::kSeriesName + "\\";
  std::string program = Beside("Uninstall.exe");
  std::string hold;
  bool unrelated = false;
  bool remove = false;
  series::Options extra;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(option + " needs a value");
      return argv[++i];
    };
    try {
      if (option == "--root")
        root = WithSeparator(value());
      else if (option == "--files")
        extra.extraFiles = std::stoi(value());
      else if (option == "--quoted")
        extra.quotedUninstallString = true;
      else if (option == "--args")
        extra.uninstallArguments = value();
      else if (option == "--leave-out")
        extra.leftOut.push_back(value());
      else if (option == "--readonly-shortcut")
        extra.readOnlyShortcut = true;
      else if (option == "--hidden-file")
        extra.hiddenFile = true;
      else if (option == "--unrelated")
        unrelated = true;
      else if (option == "--hold")
        hold = value();
      else if (option == "--program")
        program = value();
      else if (option == "--remove")
        remove = true;
      else
        return Usage();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "stage: %s\n", error.what());
      return Usage();
    }
  }

  try {
    series::Options options = series::InstalledOptions(root);
    options.programFile = GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES ? program : "";
    options.extraFiles = extra.extraFiles;
    options.quotedUninstallString = extra.quotedUninstallString;
    options.uninstallArguments = extra.uninstallArguments;
    options.leftOut = extra.leftOut;
    options.readOnlyShortcut = extra.readOnlyShortcut;
    options.hiddenFile = extra.hiddenFile;

    if (remove) {
      series::Unstage(series::Plan(options));
      std::printf("removed the staged series below %s\n", root.c_str());
      return 0;
    }

    series::Layout layout = series::Stage(options);
    std::printf("staged the series below %s\n", root.c_str());
    std::printf("  ini file          %s\n  start menu folder %s\n  desktop shortcut  %s\n", layout.iniFile.c_str(),
                layout.startMenuFolder.c_str(), layout.desktopShortcut.c_str());
    std::printf("  program folder    %s (with Videos\\ and Xtras\\)\n  UninstallString   %s\n", layout.appDir.c_str(),
                layout.uninstallString.c_str());
    std::printf("  %u files in %u new folders\n", static_cast<unsigned>(layout.files.size()),
                static_cast<unsigned>(layout.folders.size()));
    if (unrelated) {
      for (const std::string& path : series::PlaceUnrelatedFiles(ParentOf(root)))
        std::printf("  unrelated         %s\n", path.c_str());
    }
    std::fflush(stdout);

    if (!hold.empty()) {
      const toolkit::UniqueFile held(
          CreateFileA(hold.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      if (!held) throw std::runtime_error("cannot hold " + hold);
      std::printf("holding %s open until a line arrives on stdin\n", hold.c_str());
      std::fflush(stdout);
      std::string line;
      std::getline(std::cin, line);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stage: %s\n", error.what());
    return 1;
  }
  return 0;
}
