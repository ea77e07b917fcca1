#include "formrun.h"

#include <windows.h>

#include "Application.h"
#include "driver.h"
#include "uTavelinUninstall.h"

namespace formrun {

namespace {

const int kSettle = 1500;  // how long a window that should close by itself may take

struct User {
  HWND form;
  const std::vector<Action>* actions;
  Outcome* outcome;
};

bool FormGone(HWND form) { return !IsWindow(form); }

HWND WaitForDialogWhileOpen(HWND form, const std::string& caption) {
  DWORD deadline = GetTickCount() + driver::kPatience;
  while (static_cast<int>(deadline - GetTickCount()) > 0 && !FormGone(form)) {
    if (HWND dialog = driver::WaitForDialog(caption, GetCurrentProcessId(), 50)) return dialog;
  }
  return nullptr;
}

HWND FocusOf(HWND form) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info) ? info.hwndFocus : nullptr;
}

bool PressKey(HWND form, const Action& action) {
  HWND target = FocusOf(form);
  if (!target) target = GetForegroundWindow();
  if (!target) return false;
  if (action.alt) {
    // Alt held with a letter: the system key press and the character it makes.
    UINT scan = MapVirtualKeyA(VkKeyScanA(static_cast<char>(action.key)) & 0xFF, MAPVK_VK_TO_VSC);
    LPARAM flags = 1 | (static_cast<LPARAM>(scan) << 16) | (1 << 29);
    PostMessageA(target, WM_SYSKEYDOWN, VkKeyScanA(static_cast<char>(action.key)) & 0xFF, flags);
    PostMessageA(target, WM_SYSCHAR, action.key, flags);
    return true;
  }
  UINT scan = MapVirtualKeyA(action.key, MAPVK_VK_TO_VSC);
  PostMessageA(target, WM_KEYDOWN, action.key, 1 | (static_cast<LPARAM>(scan) << 16));
  PostMessageA(target, WM_KEYUP, action.key, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
  return true;
}

bool Perform(User& user, const Action& action) {
  if (action.kind == Action::Key) return PressKey(user.form, action);
  if (action.kind == Action::CloseBox) return PostMessageA(user.form, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
  if (action.kind == Action::NoteFocus) {
    Sleep(100);
    HWND focus = FocusOf(user.form);
    user.outcome->focus.push_back(focus ? driver::Text(focus) : std::string());
    return true;
  }
  if (action.kind == Action::WaitForDialog) return WaitForDialogWhileOpen(user.form, action.caption) != nullptr;
  if (action.kind == Action::PressButton) {
    HWND button = driver::FindChild(user.form, "Button", action.button);
    return driver::Click(button);
  }
  HWND dialog = WaitForDialogWhileOpen(user.form, action.caption);
  if (!dialog) return false;
  user.outcome->dialogTexts.push_back(driver::DialogText(dialog));
  // "OK|&No": the first of these buttons that the dialog has.
  std::string::size_type start = 0;
  while (true) {
    std::string::size_type bar = action.button.find('|', start);
    if (driver::ClickButton(dialog, action.button.substr(start, bar - start))) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

DWORD WINAPI ActAsUser(void* parameter) {
  User& user = *static_cast<User*>(parameter);
  Sleep(100);  // let the window come up and activate
  bool done = true;
  for (const Action& action : *user.actions) {
    if (!Perform(user, action)) {
      done = false;
      break;
    }
    Sleep(50);
  }
  user.outcome->allActionsDone = done;
  // Either the window goes by itself, or it stays; an error list that is up means it stays.
  DWORD deadline = GetTickCount() + kSettle;
  auto errorListUp = [&] {
    return driver::IsVisible(driver::ErrorListOf(user.form)) &&
           driver::IsVisible(driver::FindChild(user.form, "Button", "&Close"));
  };
  while (IsWindow(user.form) && !errorListUp() && static_cast<int>(deadline - GetTickCount()) > 0) Sleep(10);
  user.outcome->closedByItself = !IsWindow(user.form);
  if (!user.outcome->closedByItself && IsWindow(user.form)) {
    HWND close = driver::FindChild(user.form, "Button", "&Close");
    HWND errorList = driver::ErrorListOf(user.form);
    user.outcome->errorListShown = driver::IsVisible(errorList) && driver::IsVisible(close);
    user.outcome->yesVisible = driver::IsVisible(driver::FindChild(user.form, "Button", "&Yes"));
    if (!driver::Click(close)) PostMessageA(user.form, WM_CLOSE, 0, 0);
  }
  return 0;
}

// The window as the program makes it, keeping its error list when it goes.
class ObservedForm : public TfrmUnTavelin {
 public:
  ObservedForm(const std::vector<std::string>& arguments, Outcome& outcome)
      : TfrmUnTavelin(arguments), outcome_(outcome) {}

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) outcome_.errors = errLog.Items();
    return TfrmUnTavelin::HandleMessage(message, wParam, lParam);
  }

 private:
  Outcome& outcome_;
};

}  // namespace

Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions) {
  return Run(arguments, actions, nullptr);
}

Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions,
            const std::function<void(const std::string&)>& onStatus) {
  Outcome outcome;
  ObservedForm form(arguments, outcome);
  frmUnTavelin = &form;
  form.lblOut.OnChange = [&outcome, &onStatus](const std::string& caption) {
    outcome.statuses.push_back(caption);
    if (onStatus) onStatus(caption);
  };
  User user{form.Handle(), &actions, &outcome};
  HANDLE thread = CreateThread(nullptr, 0, ActAsUser, &user, 0, nullptr);
  toolkit::Application().Title = "Uninstall";
  toolkit::Application().Run(form);
  // The user's thread may still be reading our windows: keep answering their messages.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  CloseHandle(thread);
  frmUnTavelin = nullptr;
  return outcome;
}

}  // namespace formrun
