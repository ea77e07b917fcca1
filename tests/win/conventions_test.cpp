// What a Windows user and engineer expect of the program beyond its own job: the manifest and version
// information in the built file, geometry scaled to the display's DPI, the keyboard, and a window that
// a click or a close cannot pull from under a running uninstall.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "driver.h"
#include "faces/uTavelinUninstall.h"
#include "fixture.h"
#include "formrun.h"
#include "links.h"
#include "owners.h"
#include "removal/ErrorLog.h"
#include "reports.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Dialogs.h"
#include "toolkit/window/Dpi.h"
#include "toolkit/window/Forms.h"
#include "toolkit/window/Gdi.h"

using formrun::AltKey;
using formrun::Await;
using formrun::Dialog;
using formrun::Key;
using formrun::NoteFocus;
using formrun::Press;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const int kUndeletable = 300;  // files of a long error list, a line each
const int kRowsAtLeast = 20;   // the rows a long error list opens with, where the work area holds them

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program.reset(LoadLibraryExA(driver::UninstallExe().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(program);
  }

  std::string Resource(LPCSTR type, LPCSTR name) {
    HRSRC found = FindResourceA(program.get(), name, type);
    if (!found) return std::string();
    HGLOBAL loaded = LoadResource(program.get(), found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(program.get(), found));
  }

  owners::UniqueModule program;
};

TEST_F(ResourceTest, ManifestAsksForElevationStylesAndDpiAwareness) {
  std::string manifest = Resource(MAKEINTRESOURCEA(24) /* RT_MANIFEST */, MAKEINTRESOURCEA(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_THAT(manifest, HasSubstr("level=\"requireAdministrator\""));
  EXPECT_THAT(manifest, HasSubstr("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
  EXPECT_THAT(manifest, HasSubstr(">true</dpiAware>"));
  for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                         "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                         "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
    EXPECT_THAT(manifest, HasSubstr(os));
}

TEST_F(ResourceTest, VersionInformationAndIcon) {
  EXPECT_TRUE(FindResourceA(program.get(), MAKEINTRESOURCEA(1), RT_GROUP_ICON));
  std::string version = Resource(RT_VERSION, MAKEINTRESOURCEA(1));
  ASSERT_FALSE(version.empty());
  // The block is read with the version API on a copy it may write to.
  std::vector<char> block(version.begin(), version.end());
  block.resize(block.size() * 2);
  auto value = [&](const char* name) {
    char* text = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
    return VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) && text
               ? std::string(text)
               : std::string();
  };
  // What the elevation prompt and the file's properties show: the series and its maker.
  EXPECT_EQ(value("FileDescription"), "Tav\xE9lin Edu Series Uninstall");
  EXPECT_EQ(value("ProductName"), "Tav\xE9lin Edu Series");
  EXPECT_EQ(value("CompanyName"), "Tav\xE9lin");
  EXPECT_EQ(value("ProductVersion"), "1.0.0");
  EXPECT_EQ(value("FileVersion"), "1.0.0");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
}

// What the built program imports, read from its import directory: the DLLs (in lower case) and the
// functions it names.
struct Imports {
  std::vector<std::string> dlls;
  std::vector<std::string> functions;
};
Imports ImportsOf(const std::string& bytes) {
  Imports imports;
  auto at = [&](std::size_t offset) { return bytes.data() + offset; };
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(at(dos->e_lfanew));
  const auto* sections = IMAGE_FIRST_SECTION(nt);
  auto offsetOf = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i)
      if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData)
        return rva - sections[i].VirtualAddress + sections[i].PointerToRawData;
    return 0;
  };
  const DWORD directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(offsetOf(directory))); entry->Name;
       ++entry) {
    std::string name = at(offsetOf(entry->Name));
    CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
    imports.dlls.push_back(name);
    const DWORD thunks = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
    for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA32*>(at(offsetOf(thunks))); thunk->u1.AddressOfData;
         ++thunk) {
      if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(at(offsetOf(thunk->u1.AddressOfData)));
      imports.functions.push_back(reinterpret_cast<const char*>(byName->Name));
    }
  }
  return imports;
}

// What the system loads while the program starts, before its first line, are only Known DLLs, which
// Windows takes from its own folder whatever lies beside the program. Shell32 and comctl32 (which
// load DLLs of their own) are loaded at their first call, once the program has restricted the DLL
// search to the system folder; so are the window libraries user32 and gdi32, which a run without a
// window never calls. None of them is in the import directory, and their names are in the image for
// the loader of the first call.
TEST(ImportTest, TheProgramNeedsOnlyDllsEveryWindowsHas) {
  std::string bytes = staging::ReadFile(driver::UninstallExe());
  ASSERT_GT(bytes.size(), 4096u);
  const Imports imports = ImportsOf(bytes);
  EXPECT_THAT(imports.dlls, Contains("kernel32.dll"));
  EXPECT_THAT(imports.dlls, Each(AnyOf("kernel32.dll", "advapi32.dll", "msvcrt.dll")));
  for (const std::string delayed : {"shell32.dll", "comctl32.dll", "user32.dll", "gdi32.dll"})
    EXPECT_NE(bytes.find(delayed + '\0'), std::string::npos) << delayed;
}

// Vista is the floor, and the build's headers hide what came later, except these calls of later
// systems (or of updates to Vista): a program that is to start on Vista looks them up at run time,
// since an import of one would keep it from starting there at all.
TEST(ImportTest, CallsNewerThanVistaAreLookedUpAtRunTime) {
  std::string bytes = staging::ReadFile(driver::UninstallExe());
  ASSERT_GT(bytes.size(), 4096u);
  const Imports imports = ImportsOf(bytes);
  EXPECT_THAT(imports.functions, Contains("GetFinalPathNameByHandleW"));  // Vista's own, linked directly
  for (const char* later : {"SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory",
                            "SetProcessMitigationPolicy", "GetSystemTimePreciseAsFileTime", "GetDpiForWindow",
                            "GetDpiForSystem", "SetProcessDpiAwarenessContext", "SetThreadDescription", "CreateFile2"})
    EXPECT_THAT(imports.functions, Not(Contains(std::string(later))));
}

// The file of the image whose loading or start a debug event reports: the debugger's to close.
HANDLE ImageFileOf(const DEBUG_EVENT& event) {
  if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) return event.u.LoadDll.hFile;
  if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) return event.u.CreateProcessInfo.hFile;
  return nullptr;
}

// The DLLs a process loads from its start to its end, by file name in lower case, as a debugger of
// it is told them; its exit code in `exitCode`.
std::vector<std::string> DllsLoadedBy(const std::string& exe, const std::string& arguments, DWORD& exitCode) {
  std::vector<std::string> names;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string commandLine = "\"" + exe + "\" " + arguments;
  if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                      &startup, &process))
    return names;
  const links::StartedProcess started(process);
  for (bool running = true; running;) {
    DEBUG_EVENT event = {};
    if (!WaitForDebugEvent(&event, driver::kPatience)) break;
    const toolkit::UniqueFile image(ImageFileOf(event));
    DWORD status = DBG_CONTINUE;
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && image) {
      wchar_t path[MAX_PATH] = L"";
      const DWORD length = GetFinalPathNameByHandleW(image.get(), path, MAX_PATH, 0);
      std::string name = length > 0 && length < MAX_PATH ? toolkit::Narrowed(path) : std::string("?");
      name = name.substr(name.find_last_of('\\') + 1);
      CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
      names.push_back(name);
    }
    // The system's breakpoint at the start is the debugger's; any other exception is the program's.
    if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
        event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
      status = DBG_EXCEPTION_NOT_HANDLED;
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
      exitCode = event.u.ExitProcess.dwExitCode;
      running = false;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
  return names;
}

// A run without a window loads no window library of its own: a silent copy that finds no record (and
// so judges no folder, for which shell32 would be loaded) ends with its code having loaded neither
// user32, gdi32, comctl32 nor shell32.
using WindowlessStartTest = StagedTest;

TEST_F(WindowlessStartTest, ARunWithoutAWindowLoadsNoWindowLibrary) {
  DWORD exitCode = 0;
  const std::vector<std::string> loaded = DllsLoadedBy(driver::UninstallExe(), "go /S", exitCode);
  EXPECT_EQ(exitCode, 1605u);
  EXPECT_THAT(loaded, Contains("kernel32.dll"));  // the debugger hears the loads at all
  EXPECT_THAT(loaded, Contains("advapi32.dll"));
  for (const char* window : {"user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll"})
    EXPECT_THAT(loaded, Not(Contains(std::string(window)))) << window;
}

using DllSearchTest = StagedTest;

// Where the system has no SetDefaultDllDirectories (Vista and 7 without update KB2533623), the
// older calls still search the program's own folder first: the program goes no further, and the log
// file says why in one line. Wine always has the call, so the lookup is made here in a module that
// exports none (this test program, and no module at all): the decision and its line, not a start.
TEST_F(DllSearchTest, WithoutTheSystemsCallTheProgramGoesNoFurtherAndLogsWhy) {
  const char kWhy[] =
      "This program needs Windows update KB2533623 (or Windows 8 or later) to keep DLLs beside it from loading. "
      "Nothing was removed.";
  ASSERT_TRUE(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"));
  for (HMODULE without : {GetModuleHandleA(nullptr), static_cast<HMODULE>(nullptr)}) {
    staging::RemoveLogFile();
    EXPECT_FALSE(removal::RestrictDllSearchOrLogWhy(without));
    EXPECT_THAT(LogFileLines(), ElementsAre(kWhy, "end of file"));
  }
}

// The window at 96 and at 144 pixels per inch, set as a user would in the prefix's display settings.
TEST(DpiTest, LayoutScalesWithTheDisplay) {
  for (int dpi : {96, 144}) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &created, nullptr),
              ERROR_SUCCESS);
    const toolkit::UniqueKey desktop(created);
    DWORD value = dpi;
    RegSetValueExA(desktop.get(), "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    driver::Process program(driver::UninstallExe(), "");
    HWND window = driver::WaitForMainWindow(program.Id());
    value = 96;
    RegSetValueExA(desktop.get(), "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ASSERT_TRUE(window) << dpi;

    auto scaled = [dpi](int at96) { return MulDiv(at96, dpi, 96); };
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, scaled(488)) << dpi;
    EXPECT_EQ(outer.bottom - outer.top, scaled(148)) << dpi;
    struct {
      const char* text;
      int left, top, width, height;
    } buttons[] = {{"&Yes", 288, 80, 75, 25}, {"&Close", 376, 80, 75, 25}};
    for (const auto& b : buttons) {
      HWND button = driver::FindChild(window, "Button", b.text);
      ASSERT_TRUE(button);
      RECT r;
      GetWindowRect(button, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, scaled(b.left)) << b.text << " at " << dpi;
      EXPECT_EQ(r.top, scaled(b.top)) << b.text << " at " << dpi;
      EXPECT_EQ(r.right - r.left, scaled(b.width)) << b.text << " at " << dpi;
      EXPECT_EQ(r.bottom - r.top, scaled(b.height)) << b.text << " at " << dpi;
    }
    ASSERT_TRUE(driver::ClickButton(window, "&Close"));
    EXPECT_TRUE(program.WaitForExit());
  }
}

// A list's rows follow every font it is given, however it gets it, and never drop below the
// designed height.
TEST(ListRowTest, RowsFollowEachFontTheListIsGiven) {
  toolkit::TForm form({"Rows", 300, 200, {"Comic Sans MS", -11}});
  toolkit::TListBoxStyle style;
  style.name = "Rows";
  toolkit::TListBox list(form, {0, 0, 200, 100}, toolkit::TAlign::None, style);
  auto characterHeight = [&](HFONT font) {
    toolkit::WindowDC dc(list.Handle());
    toolkit::SelectedObject selected(dc.Get(), font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc.Get(), &metrics);
    return static_cast<LRESULT>(metrics.tmHeight);
  };
  auto rowHeight = [&] { return SendMessageA(list.Handle(), LB_GETITEMHEIGHT, 0, 0); };
  EXPECT_GE(rowHeight(), characterHeight(form.Font()));
  EXPECT_GE(rowHeight(), toolkit::Scaled(15));
  for (int height : {-40, -24, -6}) {
    const toolkit::UniqueFont font(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                               "Comic Sans MS"));
    // Through the toolkit, and as any other code sends it.
    list.SetFont(font.get());
    EXPECT_GE(rowHeight(), characterHeight(font.get())) << height;
    SendMessageA(list.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    EXPECT_GE(rowHeight(), characterHeight(font.get())) << height;
    EXPECT_GE(rowHeight(), toolkit::Scaled(15)) << height;
    list.SetFont(form.Font());  // the list lets go of the font before it is deleted
  }
}

RECT ScreenRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

RECT ClientOf(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return r;
}

// A failed run with a long folder name and nine lines in the error list, shown at each DPI and
// read from outside, as a user reads it.
class ErrorListTest : public StagedTest, public ::testing::WithParamInterface<int> {};

TEST_P(ErrorListTest, EveryLineCanBeReadAndCloseHasTheFocus) {
  const int dpi = GetParam();
  series::Layout layout = StageSeries([&](series::Options& o) {
    o.installRoot = root + "A folder whose name runs well past the right edge of the uninstaller's window\\";
    o.readOnlyShortcut = true;
  });
  staging::HeldOpen held1(layout.xtrasDir + "CASTFX.X32");
  staging::HeldOpen held2(layout.xtrasDir + "SWASTTNG.X32");
  staging::HeldOpen held3(layout.videosDir + "intro.avi");

  HWND window = nullptr;
  std::unique_ptr<driver::Process> program;
  {
    driver::DisplayDpi display(dpi);
    program = std::make_unique<driver::Process>(driver::UninstallExe(), "go");
    window = driver::WaitForMainWindow(program->Id());
  }
  ASSERT_TRUE(window);
  ASSERT_TRUE(driver::Answer("Information", "&Yes", nullptr, program->Id()));
  HWND list = driver::ErrorListOf(window);
  HWND close = driver::FindChild(window, "Button", "&Close");
  ASSERT_TRUE(list && close);
  // The list is shown before Close.
  ASSERT_TRUE(driver::WaitUntilShown(close));
  ASSERT_TRUE(driver::IsVisible(list));
  const std::vector<std::string> lines = driver::ListItems(list);
  ASSERT_GE(lines.size(), 7u);

  // The font the window asks for, 8 points at this DPI, as this prefix maps it.
  TEXTMETRICA metrics = {};
  LONG widest = 0;
  {
    const toolkit::UniqueFont font(CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                               ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                               DEFAULT_PITCH, "Comic Sans MS"));
    toolkit::WindowDC screen(nullptr);
    toolkit::SelectedObject selected(screen.Get(), font.get());
    GetTextMetricsA(screen.Get(), &metrics);
    for (const std::string& line : lines) {
      SIZE size = {};
      GetTextExtentPoint32A(screen.Get(), line.c_str(), static_cast<int>(line.size()), &size);
      widest = std::max(widest, size.cx);
    }
  }

  RECT listClient = {};
  GetClientRect(list, &listClient);
  RECT listOnScreen = listClient;
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&listOnScreen), 2);
  const RECT closeOnScreen = ScreenRect(close);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    // Scrolled into view, as a user would, the row is whole, inside the list and clear of Close.
    SendMessageW(list, LB_SETTOPINDEX, i, 0);
    RECT row = {};
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    EXPECT_GE(row.bottom - row.top, metrics.tmHeight) << "row " << i << " at " << dpi;
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
    RECT inside = {};
    IntersectRect(&inside, &row, &listOnScreen);
    EXPECT_TRUE(EqualRect(&inside, &row)) << "row " << i << " at " << dpi;
    RECT beneath = {};
    EXPECT_FALSE(IntersectRect(&beneath, &row, &closeOnScreen)) << "row " << i << " at " << dpi;
  }
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
  const LRESULT extent = SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
  EXPECT_GT(extent, listClient.right) << dpi;
  EXPECT_GE(extent, widest) << dpi;

  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread));
  EXPECT_EQ(thread.hwndFocus, close) << dpi;
  // Escape presses Close, as in a dialog.
  PostMessageA(thread.hwndFocus, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(thread.hwndFocus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  EXPECT_TRUE(program->WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(Dpi, ErrorListTest, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// The work area of the monitor that shows the window.
RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

// The widest of the lines drawn with the font the window asks for, 8 points at this DPI, as this
// prefix maps it.
LONG WidestLine(const std::vector<std::string>& lines, int dpi) {
  const toolkit::UniqueFont font(CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                             "Comic Sans MS"));
  toolkit::WindowDC screen(nullptr);
  toolkit::SelectedObject selected(screen.Get(), font.get());
  LONG widest = 0;
  for (const std::string& line : lines) {
    SIZE size = {};
    GetTextExtentPoint32A(screen.Get(), line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max(widest, size.cx);
  }
  return widest;
}

// The uninstaller started with "go" at a DPI, its report answered with Yes, and its error list up
// with Close, as a user finds it.
struct ShownErrorList {
  std::unique_ptr<driver::Process> program;
  HWND window = nullptr, list = nullptr, close = nullptr;
  RECT beforeList = {};  // the window while the report was up
};

ShownErrorList ShowErrorListAt(int dpi) {
  ShownErrorList shown;
  {
    driver::DisplayDpi display(dpi);
    shown.program = std::make_unique<driver::Process>(driver::UninstallExe(), "go");
    shown.window = driver::WaitForMainWindow(shown.program->Id());
  }
  HWND report = driver::WaitForDialog("Information", shown.program->Id(), 10 * driver::kPatience);
  if (!shown.window || !report) return shown;
  shown.beforeList = ScreenRect(shown.window);
  if (!driver::ClickButton(report, "&Yes")) return shown;
  HWND list = driver::ErrorListOf(shown.window);
  HWND close = driver::FindChild(shown.window, "Button", "&Close");
  // The window has its size once Close shows, after the list.
  if (!driver::WaitUntilShown(close) || !driver::IsVisible(list)) return shown;
  shown.list = list;
  shown.close = close;
  return shown;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
  return thread.hwndFocus;
}

// A long error list opens large enough to read, and a short one at the window's designed size, at
// each DPI.
class ErrorListSizeTest : public StagedTest, public ::testing::WithParamInterface<int> {};

// 300 files that cannot be deleted (read-only in the Start-menu folder, which is purged without
// clearing attributes): a line each.
TEST_P(ErrorListSizeTest, ALongListOpensLargeEnoughWithinTheWorkArea) {
  const int dpi = GetParam();
  series::Layout layout = StageSeries();
  for (int i = 0; i < kUndeletable; ++i)
    staging::MakeFile(layout.startMenuFolder + "\\locked" + std::to_string(i) + ".lnk", "x", FILE_ATTRIBUTE_READONLY);
  ShownErrorList shown = ShowErrorListAt(dpi);
  ASSERT_TRUE(shown.list) << dpi;
  const std::vector<std::string> lines = driver::ListItems(shown.list);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(kUndeletable));

  const RECT work = WorkAreaOf(shown.window);
  const RECT outer = ScreenRect(shown.window);
  RECT inWork = {};
  IntersectRect(&inWork, &outer, &work);
  EXPECT_TRUE(EqualRect(&inWork, &outer)) << dpi;
  // Centred on the work area, to the pixel that halving leaves over.
  EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1) << dpi;
  EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1) << dpi;

  // Whole rows from the top, each inside the list and clear of Close: at least 20 where the work area
  // holds them.
  RECT listOnScreen = ClientOf(shown.list);
  MapWindowPoints(shown.list, nullptr, reinterpret_cast<POINT*>(&listOnScreen), 2);
  const RECT closeOnScreen = ScreenRect(shown.close);
  int wholeRows = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    RECT row = {};
    ASSERT_NE(SendMessageW(shown.list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    MapWindowPoints(shown.list, nullptr, reinterpret_cast<POINT*>(&row), 2);
    RECT inside = {};
    if (!IntersectRect(&inside, &row, &listOnScreen)) break;
    RECT beneath = {};
    EXPECT_FALSE(IntersectRect(&beneath, &inside, &closeOnScreen)) << "row " << i << " at " << dpi;
    if (EqualRect(&inside, &row)) ++wholeRows;
  }
  // Where the work area is too low for them (192 ppi on a screen 768 pixels high), as many as it holds.
  EXPECT_TRUE(wholeRows >= kRowsAtLeast || outer.bottom - outer.top == work.bottom - work.top)
      << wholeRows << " rows at " << dpi;
  // Beyond the rows the least it must show, it stays within about two thirds of the work area.
  if (wholeRows > kRowsAtLeast) {
    EXPECT_LE(outer.bottom - outer.top, (work.bottom - work.top) * 68 / 100) << dpi;
  }
  // As wide as the longest line needs, or as the work area.
  EXPECT_TRUE(listOnScreen.right - listOnScreen.left >= WidestLine(lines, dpi) ||
              outer.right - outer.left == work.right - work.left)
      << dpi;
  EXPECT_EQ(FocusOf(shown.window), shown.close) << dpi;

  // The designed size stays the least the frame can be dragged to.
  SetWindowPos(shown.window, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT smallest = ScreenRect(shown.window);
  EXPECT_EQ(smallest.right - smallest.left, MulDiv(488, dpi, 96)) << dpi;
  EXPECT_EQ(smallest.bottom - smallest.top, MulDiv(148, dpi, 96)) << dpi;
  ASSERT_TRUE(driver::Click(shown.close));
  EXPECT_TRUE(shown.program->WaitForExit());
}

// One line of failure (the record names no desktop shortcut) and the list's end: the window keeps
// its designed size and place.
TEST_P(ErrorListSizeTest, OneLineKeepsTheDesignedSize) {
  const int dpi = GetParam();
  StageSeries([](series::Options& o) { o.leftOut = {"DesktopShortcuts"}; });
  ShownErrorList shown = ShowErrorListAt(dpi);
  ASSERT_TRUE(shown.list) << dpi;
  EXPECT_THAT(driver::ListItems(shown.list),
              ElementsAre("Could not read shortcut on desktop from registry", "end of file"));
  const RECT outer = ScreenRect(shown.window);
  EXPECT_TRUE(EqualRect(&outer, &shown.beforeList)) << dpi;
  EXPECT_EQ(outer.right - outer.left, MulDiv(488, dpi, 96)) << dpi;
  EXPECT_EQ(outer.bottom - outer.top, MulDiv(148, dpi, 96)) << dpi;
  EXPECT_EQ(FocusOf(shown.window), shown.close) << dpi;
  ASSERT_TRUE(driver::Click(shown.close));
  EXPECT_TRUE(shown.program->WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(Dpi, ErrorListSizeTest, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) text = bytes;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// With the error list shown, the keyboard alone reaches every line whole: Ctrl+C copies them all,
// and the window can be maximised and resized, the list following it. The plan ("/PLAN") shows its
// lines in the same list, at once, with nothing asked.
class ErrorListKeyboardTest : public StagedTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ErrorListKeyboardTest, CopiesEveryLineAndFollowsTheWindow) {
  const bool plan = std::string(GetParam()) == "/PLAN";
  driver::Process program(driver::UninstallExe(), GetParam());
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  if (!plan) {
    ASSERT_TRUE(driver::Answer("Information", "&Yes", nullptr, program.Id()));
  }
  HWND list = driver::ErrorListOf(window);
  ASSERT_TRUE(driver::WaitUntilShown(list));
  const std::vector<std::string> lines = driver::ListItems(list);
  ASSERT_GE(lines.size(), 7u);
  if (plan) {
    EXPECT_EQ(lines.front().rfind("plan    Nothing was removed", 0), 0u) << lines.front();
    EXPECT_EQ(driver::WaitForDialog("Information", program.Id(), 0), nullptr);
  }

  // Tab from Close reaches the list; Ctrl+C there, as the keyboard sends it once translated.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  PostMessageA(window, WM_NEXTDLGCTL, 0, FALSE);
  PostMessageA(list, WM_CHAR, 3, 0x002E0001);
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  std::string copied;
  // Opened only once there is text on it, so that this test does not hold it while the window copies.
  for (int i = 0; i < 500 && !IsClipboardFormatAvailable(CF_TEXT); ++i) Sleep(10);
  copied = ClipboardText();
  EXPECT_EQ(copied, expected);

  // The frame can be sized and the window maximised, as the system menu offers it.
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);
  const RECT before = ClientOf(list);
  const RECT unmaximised = ClientOf(window);
  PostMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  for (int i = 0; i < 500 && !IsZoomed(window); ++i) Sleep(10);
  ASSERT_TRUE(IsZoomed(window));
  // The system may mark the window maximised before it has sized it: wait for both the new size and
  // the list's following it.
  RECT client = ClientOf(window);
  RECT widened = ScreenRect(list);
  for (int i = 0; i < 500 && (client.right <= unmaximised.right || widened.right - widened.left < client.right); ++i) {
    Sleep(10);
    client = ClientOf(window);
    widened = ScreenRect(list);
  }
  EXPECT_EQ(widened.right - widened.left, client.right);
  EXPECT_GT(widened.right - widened.left, before.right);
  EXPECT_GT(widened.bottom - widened.top, before.bottom);
  // Close stays in view at the bottom right, below the list.
  HWND close = driver::FindChild(window, "Button", "&Close");
  RECT closeRect = ScreenRect(close);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&closeRect), 2);
  EXPECT_LE(closeRect.right, client.right);
  EXPECT_LE(closeRect.bottom, client.bottom);
  EXPECT_GT(closeRect.top, client.bottom / 2);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&widened), 2);
  EXPECT_LE(widened.bottom, closeRect.top);
  // Home, End and the arrows keep their list meaning.
  for (UINT key : {VK_END, VK_HOME, VK_DOWN}) {
    PostMessageA(list, WM_KEYDOWN, key, 1);
    PostMessageA(list, WM_KEYUP, key, 0xC0000001);
  }
  LRESULT selected = -1;
  for (int i = 0; i < 500 && (selected = SendMessageW(list, LB_GETCURSEL, 0, 0)) != 1; ++i) Sleep(10);
  EXPECT_EQ(selected, 1);
  ASSERT_TRUE(driver::ClickButton(window, "&Close"));
  EXPECT_TRUE(program.WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(Runs, ErrorListKeyboardTest, ::testing::Values("go", "/PLAN"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "go" ? std::string("Removal") : std::string("Plan");
                         });

// What a second thread sees of a message dialog before it answers "OK".
struct DialogView {
  const char* caption;
  HICON icon = nullptr;
  RECT iconRect = {}, textRect = {};
  bool textFits = false;
};

DWORD WINAPI ViewAndAnswer(void* parameter) {
  auto* view = static_cast<DialogView*>(parameter);
  HWND dialog = driver::WaitForDialog(view->caption, GetCurrentProcessId());
  if (!dialog) return 1;
  for (HWND child = FindWindowExA(dialog, nullptr, "Static", nullptr); child;
       child = FindWindowExA(dialog, child, "Static", nullptr)) {
    RECT r = ScreenRect(child);
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      view->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
      view->iconRect = r;
    } else if (!driver::Text(child).empty()) {
      view->textRect = r;
      // Drawn with its own font in its own box, the text needs no more lines than the box holds and
      // leaves a few pixels to spare.
      toolkit::WindowDC dc(child);
      toolkit::SelectedObject selected(dc.Get(), reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)));
      RECT box = {};
      GetClientRect(child, &box);
      RECT needed = {0, 0, box.right - 2, 0};
      const std::string text = driver::Text(child);
      DrawTextA(dc.Get(), text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      view->textFits = needed.bottom <= box.bottom && needed.right <= box.right - 2;
    }
  }
  driver::ClickButton(dialog, "OK");
  return 0;
}

TEST(DialogTest, EachKindShowsItsIconBesideTheText) {
  const struct {
    toolkit::TMsgDlgType type;
    LPCSTR icon;
  } kinds[] = {{toolkit::TMsgDlgType::Confirmation, IDI_QUESTION},
               {toolkit::TMsgDlgType::Information, IDI_INFORMATION}};
  for (const auto& kind : kinds) {
    DialogView view{toolkit::CaptionOf(kind.type)};
    const toolkit::UniqueHandle thread(CreateThread(nullptr, 0, ViewAndAnswer, &view, 0, nullptr));
    EXPECT_EQ(toolkit::MessageDlg("Uninstall?", kind.type, {toolkit::TMsgDlgBtn::OK}), toolkit::TModalResult::OK);
    WaitForSingleObject(thread.get(), INFINITE);
    EXPECT_EQ(view.icon, LoadIcon(nullptr, kind.icon)) << view.caption;
    // The icon's size follows the display (this process runs at 96 ppi); it stands left of the text.
    EXPECT_EQ(view.iconRect.right - view.iconRect.left, MulDiv(32, toolkit::ScreenDpi(), 96)) << view.caption;
    EXPECT_EQ(view.iconRect.bottom - view.iconRect.top, MulDiv(32, toolkit::ScreenDpi(), 96)) << view.caption;
    EXPECT_LE(view.iconRect.right, view.textRect.left) << view.caption;
    EXPECT_TRUE(view.textFits) << view.caption;
    EXPECT_LT(view.iconRect.top, view.textRect.bottom) << view.caption;
    EXPECT_GT(view.iconRect.bottom, view.textRect.top) << view.caption;
  }
}

// What a second thread sees of a dialog's kind and focus before it presses the focused button.
struct DialogFocus {
  const char* caption = nullptr;
  std::string windowClass, focused;
  bool focusedIsDefault = false;  // the default push button, as the dialog manager names it
};

DWORD WINAPI ViewFocusAndPressIt(void* parameter) {
  auto* view = static_cast<DialogFocus*>(parameter);
  HWND dialog = driver::WaitForDialog(view->caption, GetCurrentProcessId());
  if (!dialog) return 1;
  char name[64] = {};
  GetClassNameA(dialog, name, sizeof name);
  view->windowClass = name;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // The focus is set as the dialog shows; the dialog's thread may still be on its way there.
  for (int i = 0; i < 200 && (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) || !info.hwndFocus);
       ++i)
    Sleep(10);
  if (!info.hwndFocus) return 1;
  view->focused = driver::Text(info.hwndFocus);
  const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  view->focusedIsDefault = HIWORD(defaultId) == DC_HASDEFID &&
                           static_cast<int>(LOWORD(defaultId)) == GetDlgCtrlID(info.hwndFocus) &&
                           (GetWindowLongA(info.hwndFocus, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  PostMessageA(info.hwndFocus, BM_CLICK, 0, 0);
  return 0;
}

// Each dialog is one of the system's dialog class, which screen readers announce as a dialog with
// its text (Wine's accessibility gives every window the client role, so the class is what can be
// checked here), and the focus is on its first button, the default.
TEST(DialogTest, EachIsASystemDialogWithTheFocusOnItsDefaultButton) {
  const struct {
    toolkit::TMsgDlgType type;
    std::vector<toolkit::TMsgDlgBtn> buttons;
    const char* first;
    toolkit::TModalResult pressed;
  } cases[] = {
      {toolkit::TMsgDlgType::Confirmation,
       {toolkit::TMsgDlgBtn::Yes, toolkit::TMsgDlgBtn::Cancel},
       "&Yes",
       toolkit::TModalResult::Yes},
      {toolkit::TMsgDlgType::Information,
       {toolkit::TMsgDlgBtn::Yes, toolkit::TMsgDlgBtn::No},
       "&Yes",
       toolkit::TModalResult::Yes},
      {toolkit::TMsgDlgType::Information, {toolkit::TMsgDlgBtn::OK}, "OK", toolkit::TModalResult::OK},
  };
  for (const auto& c : cases) {
    DialogFocus view;
    view.caption = toolkit::CaptionOf(c.type);
    const toolkit::UniqueHandle thread(CreateThread(nullptr, 0, ViewFocusAndPressIt, &view, 0, nullptr));
    EXPECT_EQ(toolkit::MessageDlg("Uninstall?", c.type, c.buttons), c.pressed) << c.first;
    WaitForSingleObject(thread.get(), INFINITE);
    EXPECT_EQ(view.windowClass, "#32770");
    EXPECT_EQ(view.focused, c.first);
    EXPECT_TRUE(view.focusedIsDefault) << c.first;
  }
}

// The same dialogs in a test process of their own at the DPIs where a text box sized to the pixel
// lost its last letters: a process takes its DPI when it starts.
TEST(DialogTest, TextFitsAtOtherDpis) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  for (DWORD dpi : {120, 144}) {
    std::unique_ptr<driver::Process> child;
    {
      driver::DisplayDpi display(dpi);
      child = std::make_unique<driver::Process>(
          self, "--gtest_color=no --gtest_filter=DialogTest.EachKindShowsItsIconBesideTheText");
      ASSERT_TRUE(child->WaitForExit()) << dpi;
    }
    EXPECT_EQ(child->ExitCode(), 0u) << dpi;
  }
}

class KeyboardTest : public StagedTest {};

TEST_F(KeyboardTest, TabWalksTheVisibleButtonsInOrderAndSkipsTheHiddenLists) {
  formrun::Outcome outcome = formrun::Run({}, {NoteFocus(), Key(VK_TAB), NoteFocus(), Key(VK_TAB), NoteFocus()});
  EXPECT_TRUE(outcome.allActionsDone);
  EXPECT_THAT(outcome.focus, ElementsAre("&Yes", "&Close", "&Yes"));
}

TEST_F(KeyboardTest, MnemonicsEnterAndEscape) {
  // Alt+Y asks; Escape answers the confirmation with Cancel; nothing runs.
  formrun::Outcome cancelled = formrun::Run({"a", "b"}, {AltKey('y'), Await("Confirm"), Key(VK_ESCAPE)});
  EXPECT_TRUE(cancelled.allActionsDone);
  EXPECT_FALSE(cancelled.closedByItself);
  EXPECT_TRUE(cancelled.yesVisible);

  // Enter on the focused button presses it: Tab to "&Close", Enter closes the window.
  formrun::Outcome closed = formrun::Run({}, {Key(VK_TAB), NoteFocus(), Key(VK_RETURN)});
  EXPECT_THAT(closed.focus, ElementsAre("&Close"));
  EXPECT_TRUE(closed.closedByItself);

  // Alt+C is "&Close" too.
  EXPECT_TRUE(formrun::Run({}, {AltKey('c')}).closedByItself);
}

TEST_F(KeyboardTest, DialogDefaultIsTheFirstButtonAndTabMovesAlongItsButtons) {
  series::Layout layout = StageSeries();
  ASSERT_EQ(GetFileAttributesA(layout.iniFile.c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  // Tab to "Cancel", Enter: nothing happens.
  formrun::Outcome cancel = formrun::Run({"a", "b"}, {AltKey('y'), Await("Confirm"), Key(VK_TAB), Key(VK_RETURN)});
  EXPECT_TRUE(cancel.allActionsDone);
  EXPECT_TRUE(cancel.statuses.empty());
  EXPECT_FALSE(cancel.closedByItself);
  EXPECT_EQ(GetFileAttributesA(layout.iniFile.c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);

  // Enter in the confirmation is "&Yes": the run starts (its common start makes the ini file
  // archive-only) and hands over, which the test harness keeps from making a copy of the test
  // program: the hand-over reports that it could not start one.
  formrun::Outcome yes =
      formrun::Run({"a", "b"}, {AltKey('y'), Await("Confirm"), Key(VK_RETURN), Dialog("Information", "&No")});
  EXPECT_TRUE(yes.allActionsDone);
  EXPECT_THAT(yes.dialogTexts, ElementsAre(reports::kOffer));
  EXPECT_EQ(GetFileAttributesA(layout.iniFile.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(staging::RecordExists());
}

TEST_F(KeyboardTest, CloseBoxBehavesAsClose) {
  EXPECT_TRUE(formrun::Run({}, {formrun::CloseBox()}).closedByItself);
  // And it ends a window that shows the error list, as "&Close" does.
  formrun::Outcome errors = formrun::Run({"go"}, {Dialog("Information", "&Yes"), formrun::CloseBox()});
  EXPECT_TRUE(errors.allActionsDone);
  EXPECT_TRUE(errors.closedByItself);
}

class ReentryTest : public StagedTest {};

TEST_F(ReentryTest, ClicksAndCloseDuringTheRunWaitForItsEnd) {
  series::Layout layout = StageSeries();
  const std::string held = layout.xtrasDir + "CASTFX.X32";
  staging::HeldOpen inUse(held);
  int confirmations = 0;
  // While the run pumps messages, a click on "&Yes" (hidden in the copy, but its message may still
  // come) and the close box arrive.
  formrun::Outcome outcome =
      formrun::Run({"go"}, {Dialog("Information", "&Yes")}, [&](TfrmUnTavelin& form, const std::string& status) {
        if (status != "Deleting program files...") return;
        HWND window = form.Handle();
        HWND yes = form.btnYes.Handle();
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(yes), BN_CLICKED), reinterpret_cast<LPARAM>(yes));
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ++confirmations;
      });
  EXPECT_EQ(confirmations, 1);
  EXPECT_TRUE(outcome.allActionsDone);
  // No confirmation: the one dialog is the report.
  EXPECT_EQ(outcome.dialogTexts.size(), 1u);
  // The run went to its end; the close asked for meanwhile gave way to the later answer to the
  // report, which keeps the window open with the error list until Close.
  EXPECT_EQ(outcome.statuses.back(), "Uninstall Complete...");
  EXPECT_EQ(outcome.errors.back(), "end of file");
  EXPECT_FALSE(outcome.closedByItself);
  EXPECT_TRUE(outcome.errorListShown);
}

}  // namespace
