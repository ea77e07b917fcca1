// What a screen reader reads of a control beyond what the system's own accessible object for its
// window tells: a role, a name and a value of the control's own. The system's accessibility and COM
// DLLs are loaded from the system folder only when a screen reader first asks, so the program needs
// no DLL beyond the ones it imports to start.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace toolkit {

struct TAccessibleFace {
  long role;                           // ROLE_SYSTEM_...
  std::string name;                    // in the ANSI code page
  std::function<std::string()> value;  // read each time a screen reader asks
};

// The answer to WM_GETOBJECT for `window`'s client: the system's own object for it, with `face`'s
// role, name and value. 0 where the request is for another object or the system's services are not
// there; the window procedure then passes the message on.
LRESULT AnswerAccessibleObject(HWND window, WPARAM wParam, LPARAM lParam, const TAccessibleFace& face);

}  // namespace toolkit
