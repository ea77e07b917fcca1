#include "formrun.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver.h"
#include "faces/SilentRun.h"
#include "faces/uTavelinUninstall.h"
#include "ownership/FileRules.h"
#include "removal/Run.h"
#include "request/Request.h"
#include "series.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Application.h"

namespace formrun {

namespace {

// Whether the window's thread has gone idle is asked with a message posted to the form: the form
// answers it on its own thread, and the answer says whether it came from outside every handler of the
// form and outside a run, with nothing else waiting in the queue. Everything the program does starts
// in a handler of the form (clicks, keys and closes all reach it as messages) or in the run, which
// pumps the form's messages while it works: idle so, it does nothing until it is sent something, and
// a window still there has stayed open, and one that should go has gone.
const UINT kIdleQuestion = RegisterWindowMessageA("formrun: is the window idle?");

struct Answers {
  const toolkit::UniqueHandle answered{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  const toolkit::UniqueHandle gone{CreateEventA(nullptr, TRUE, FALSE, nullptr)};  // the form was destroyed
  volatile bool idle = false;
};

struct User {
  HWND form;
  const std::vector<Action>* actions;
  Outcome* outcome;
  Answers* answers;
};

enum class State { Busy, Idle, Gone, NoAnswer };

// One round trip: every message posted to the window's thread before the question has been handled
// when the answer comes.
State Ask(User& user) {
  if (!PostMessageA(user.form, kIdleQuestion, 0, 0)) return IsWindow(user.form) ? State::NoAnswer : State::Gone;
  HANDLE events[] = {user.answers->answered.get(), user.answers->gone.get()};
  switch (WaitForMultipleObjects(2, events, FALSE, driver::kPatience)) {
    case WAIT_OBJECT_0:
      return user.answers->idle ? State::Idle : State::Busy;
    case WAIT_OBJECT_0 + 1:
      return State::Gone;
    default:
      return State::NoAnswer;
  }
}

bool RoundTrip(User& user) { return Ask(user) != State::NoAnswer; }

// Waits until the window is gone (its destruction has begun) or its thread is idle; NoAnswer when
// neither came within the patience.
State WaitUntilSettled(User& user) {
  DWORD deadline = GetTickCount() + driver::kPatience;
  while (static_cast<int>(deadline - GetTickCount()) > 0) {
    State state = Ask(user);
    if (state != State::Busy) return state;
    Sleep(5);  // busy: the next question after the thread's next few messages, not in a tight loop
  }
  return State::NoAnswer;
}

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
    if (!RoundTrip(user)) return false;  // the keys pressed before are through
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
  // The window is up and has handled its activation; after each action, what it posted is through.
  bool done = RoundTrip(user);
  for (const Action& action : *user.actions) {
    if (!done || !Perform(user, action) || !RoundTrip(user)) {
      done = false;
      break;
    }
  }
  user.outcome->allActionsDone = done;
  // Either the window goes by itself, or it stays: asked once the program has nothing left to do.
  const State settled = WaitUntilSettled(user);
  if (settled == State::NoAnswer) user.outcome->allActionsDone = false;
  user.outcome->closedByItself = settled == State::Gone || !IsWindow(user.form);
  if (!user.outcome->closedByItself && IsWindow(user.form)) {
    HWND close = driver::FindChild(user.form, "Button", "&Close");
    HWND errorList = driver::ErrorListOf(user.form);
    user.outcome->errorListShown = driver::IsVisible(errorList) && driver::IsVisible(close);
    user.outcome->yesVisible = driver::IsVisible(driver::FindChild(user.form, "Button", "&Yes"));
    if (!driver::Click(close)) PostMessageA(user.form, WM_CLOSE, 0, 0);
  }
  return 0;
}

// The window as the program makes it, keeping its error list when it goes and answering whether it
// is idle.
class ObservedForm : public TfrmUnTavelin {
 public:
  ObservedForm(const request::Request& request, Outcome& outcome, Answers& answers)
      : TfrmUnTavelin(request), outcome_(outcome), answers_(answers) {}

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kIdleQuestion) {
      // Only this call of the form's handlers runs (no click, dialog or run below it that pumps
      // messages), and nothing waits in the queue, not even a paint.
      answers_.idle = depth_ == 0 && !RunUnderWay() && HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0;
      SetEvent(answers_.answered.get());
      return 0;
    }
    if (message == WM_DESTROY) {
      outcome_.errors = errLog.Items();
      SetEvent(answers_.gone.get());
    }
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(d) { ++depth; }
      ~Depth() { --depth; }
    } nested(depth_);
    return TfrmUnTavelin::HandleMessage(message, wParam, lParam);
  }

 private:
  Outcome& outcome_;
  Answers& answers_;
  int depth_ = 0;  // calls of the form's handlers under way on its thread
};

// The window run here belongs to the test program: a first phase would copy and start the test
// program itself. While it runs, the Windows folder's Temp is held for deletion, as any other
// process may hold it, so that no copy can be made there; a first phase then reports that it could
// not start one, as it does wherever that happens.
class NoCopyOfTheTestProgram {
 public:
  NoCopyOfTheTestProgram()
      : handle_(CreateFileA(series::WindowsTemp().c_str(), DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}

 private:
  toolkit::UniqueFile handle_;
};

// What a run without a window tells its face, kept as the window's run keeps it: each status as the
// label would show it, the lines as the error list would hold them.
class RecordingFace : public silent::TSilentFace {
 public:
  RecordingFace(Outcome& outcome, const std::function<void(const std::string&)>& onStatus)
      : outcome_(outcome), onStatus_(onStatus) {}
  void OnStatus(const std::string& text) override {
    outcome_.statuses.push_back(text + "...");
    if (onStatus_) onStatus_(outcome_.statuses.back());
  }
  void OnEnd(const removal::Outcome& outcome) override { outcome_.errors = outcome.lines; }

 private:
  Outcome& outcome_;
  const std::function<void(const std::string&)>& onStatus_;
};

// A start that shows no window, run as the program runs it: nobody acts, nothing is shown.
Outcome RunWithoutWindow(const request::Request& request, const std::vector<Action>& actions,
                         const std::function<void(const std::string&)>& onStatus) {
  std::unique_ptr<NoCopyOfTheTestProgram> noCopy;
  if (request.role != request::Role::Copy) noCopy = std::make_unique<NoCopyOfTheTestProgram>();
  Outcome outcome;
  RecordingFace face(outcome, onStatus);
  outcome.road = ownership::NameOf(Road());
  outcome.exitCode = removal::Run(request, Road(), face).exitCode;
  outcome.allActionsDone = actions.empty();
  outcome.closedByItself = true;
  return outcome;
}

}  // namespace

ownership::DeletionRoad Road() {
  const char* chosen = std::getenv("UNINSTALL_TEST_ROAD");
  if (chosen && std::strcmp(chosen, "listing") == 0) return ownership::DeletionRoad::ListingMarksLinks;
  if (chosen && std::strcmp(chosen, "handle") == 0) return ownership::DeletionRoad::CheckedThroughHandle;
  return ownership::RoadThisSystemNeeds();
}

bool RoadMissesUnixFileLinks() {
  return Road() == ownership::DeletionRoad::ListingMarksLinks &&
         ownership::RoadThisSystemNeeds() != ownership::DeletionRoad::ListingMarksLinks;
}

Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions) {
  return Run(arguments, actions, StatusWatcher());
}

namespace {

// The request as the program's entry reads it: a relative log path made absolute from the test
// process's working folder.
request::Request RequestOf(const std::vector<std::string>& arguments) {
  return request::ReadRequest(arguments, ownership::FullPathName);
}

}  // namespace

Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions,
            const std::function<void(const std::string&)>& onStatus) {
  const request::Request request = RequestOf(arguments);
  if (silent::ShowsNoWindow(request)) return RunWithoutWindow(request, actions, onStatus);
  return Run(arguments, actions, [&onStatus](TfrmUnTavelin&, const std::string& status) {
    if (onStatus) onStatus(status);
  });
}

Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions,
            const StatusWatcher& onStatus) {
  const request::Request request = RequestOf(arguments);
  std::unique_ptr<NoCopyOfTheTestProgram> noCopy;
  if (request.role != request::Role::Copy) noCopy = std::make_unique<NoCopyOfTheTestProgram>();
  Outcome outcome;
  Answers answers;
  ObservedForm form(request, outcome, answers);
  outcome.road = ownership::NameOf(Road());
  form.lblOut.OnChange = [&outcome, &onStatus, &form](const std::string& caption) {
    outcome.statuses.push_back(caption);
    if (onStatus) onStatus(form, caption);
  };
  toolkit::Application().Title = "Uninstall";
  User user{form.Handle(), &actions, &outcome, &answers};
  const toolkit::UniqueHandle thread(CreateThread(nullptr, 0, ActAsUser, &user, 0, nullptr));
  outcome.exitCode = removal::Run(request, Road(), form).exitCode;
  form.ShowUntilClosed();
  // The user's thread may still be reading our windows: keep answering their messages.
  HANDLE waited = thread.get();
  while (MsgWaitForMultipleObjects(1, &waited, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  return outcome;
}

}  // namespace formrun
