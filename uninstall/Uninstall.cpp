// Entry of Uninstall.exe: restricts where DLLs load from, reads the command line once into the run's
// request, and runs it through the engine with its face: the window, or where the request asks for
// none, the face that shows nothing. The run's outcome is the exit code.
#include <windows.h>

#include <commctrl.h>

#include "faces/SilentRun.h"
#include "faces/uTavelinUninstall.h"
#include "ownership/FileRules.h"
#include "ownership/Ownership.h"
#include "removal/ErrorLog.h"
#include "removal/Run.h"
#include "request/Request.h"
#include "startup/Startup.h"
#include "toolkit/window/Application.h"

namespace {

// The window's run: the controls' library is loaded only here, never by a run that shows nothing.
int RunWithWindow(const request::Request& request, ownership::DeletionRoad road) {
  // Themed buttons and lists, as the manifest asks for Common Controls 6.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  toolkit::TApplication& application = toolkit::Application();
  application.Title = "Uninstall";
  int exitCode = request::exitcode::kFatal;
  application.Guard([&] {
    // The program's one window, owned here while the run and then the window last.
    TfrmUnTavelin frmUnTavelin(request);
    exitCode = removal::Run(request, road, frmUnTavelin).exitCode;
    frmUnTavelin.ShowUntilClosed();
  });
  return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The program may run from a folder that others can write to: no DLL is taken from there, and
  // where the system cannot promise that, the program shows nothing and removes nothing.
  if (!removal::RestrictDllSearchOrLogWhy(GetModuleHandleA("kernel32.dll"))) return request::exitcode::kFatal;
  // Held from here to the process's end: what the copy is made of is this very program. Where it
  // cannot be held, no copy is made.
  ownership::HoldOwnProgramFile();
  ownership::TrustOnlyAdministratorsLinks();
  // Read once, now, before anything changes the working folder: every part of the run is handed it.
  const request::Request request =
      request::ReadRequest(GetCommandLineA(), ownership::IsOwnProgramFile, ownership::FullPathName);
  const ownership::DeletionRoad road = ownership::RoadThisSystemNeeds();
  if (!silent::ShowsNoWindow(request)) return RunWithWindow(request, road);
  silent::TSilentFace face;
  return removal::Run(request, road, face).exitCode;
}
