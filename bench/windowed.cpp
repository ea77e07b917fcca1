// windowed.exe: the baseline's deletions (baseline.exe) in a process that first does what any
// windowed program does before it can show a status: it loads the window and control libraries,
// makes a window with a progress bar, shows it and paints one line of text. Its start, against the
// baseline's, is the system's fixed cost of a windowed process, which no uninstaller with a window
// can go below.
//
//   windowed.exe FILE|FOLDER\ ...   a path ending with '\' is a folder: its files, then itself
#include <windows.h>

#include <commctrl.h>

#include "baredeletion.h"

namespace {

const char kText[] = "Deleting ini file...";

// A shown window with a progress bar and a line of text painted in it.
HWND ShowWindowWithText() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  HWND window = CreateWindowExA(0, "STATIC", "windowed", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                CW_USEDEFAULT, 488, 148, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return nullptr;
  CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 16, 88, 448, 16, window, nullptr,
                  GetModuleHandleA(nullptr), nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Comic Sans MS");
  HDC dc = GetDC(window);
  HGDIOBJ previous = SelectObject(dc, font);
  TextOutA(dc, 8, 8, kText, sizeof kText - 1);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  DeleteObject(font);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  HWND window = ShowWindowWithText();
  baredeletion::DeleteAll(argc, argv);
  if (window) DestroyWindow(window);
  return 0;
}
