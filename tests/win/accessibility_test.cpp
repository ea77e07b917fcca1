// The window as a screen reader reads it: from another process, through the accessibility objects
// the system makes for each window (oleacc), and through the events that announce a change of name.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "ansitext.h"
#include "driver.h"
#include "fixture.h"
#include "links.h"
#include "owners.h"
#include "reports.h"

using ::testing::AnyOfArray;
using ::testing::Contains;
using ::testing::Each;

namespace {

const char kQuestion[] = "Do you wish to uninstall ALL Tav\xE9lin educational programs?";

std::string Narrow(BSTR text) {
  return text ? ansitext::Narrow(std::wstring(text, SysStringLen(text))) : std::string();
}

VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// The name of an accessible object's own element; empty where it has none.
std::string NameOf(IAccessible* object, VARIANT child) {
  BSTR name = nullptr;
  const HRESULT result = object->get_accName(child, &name);
  const owners::UniqueText owned(name);
  return result == S_OK ? Narrow(name) : std::string();
}

// The bar's value as a screen reader reads it; false where it gives none.
bool ValueOf(IAccessible* object, std::string& text) {
  BSTR value = nullptr;
  const HRESULT result = object->get_accValue(Self(), &value);
  const owners::UniqueText owned(value);
  if (result != S_OK) return false;
  text = Narrow(value);
  return true;
}

// The accessible object a screen reader finds for a window's part; empty where it finds none.
owners::UniqueCom<IAccessible> AccessibleOf(HWND window, LONG part) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, part, IID_IAccessible, reinterpret_cast<void**>(&object))))
    return nullptr;
  return owners::UniqueCom<IAccessible>(object);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM windows) {
  if (IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(windows)->push_back(child);
  return TRUE;
}

// The names a screen reader finds on the window and on each of its visible child windows.
std::vector<std::string> AccessibleNames(HWND window) {
  std::vector<HWND> windows = {window};
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&windows));
  std::vector<std::string> names;
  for (HWND each : windows) {
    for (LONG part : {static_cast<LONG>(OBJID_WINDOW), static_cast<LONG>(OBJID_CLIENT)}) {
      const owners::UniqueCom<IAccessible> object = AccessibleOf(each, part);
      if (!object) continue;
      std::string name = NameOf(object.get(), Self());
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

class AccessibilityTest : public StagedTest {
 protected:
  void SetUp() override {
    StagedTest::SetUp();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    StagedTest::TearDown();
  }
};

TEST_F(AccessibilityTest, TheQuestionCanBeReadBesideTheButtons) {
  driver::Process program(driver::UninstallExe(), "");
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  std::vector<std::string> names = AccessibleNames(window);
  // The same calls find the title and the buttons, so they do reach the window.
  ASSERT_THAT(names, Contains("Uninstall"));
  ASSERT_THAT(names, Contains("Yes"));
  ASSERT_THAT(names, Contains("Close"));
  EXPECT_THAT(names, Contains(kQuestion));
  ASSERT_TRUE(driver::ClickButton(window, "&Close"));
  EXPECT_TRUE(program.WaitForExit());
}

// Names announced by EVENT_OBJECT_NAMECHANGE in one process, read when the event arrives.
struct Announcements {
  DWORD pid = 0;
  std::vector<std::string> names;
};
Announcements* heard = nullptr;

// A screen reader's hook of one event, in every other process or in `pid` alone, unhooked at the
// latest when it goes.
class EventHook {
 public:
  EventHook(DWORD event, WINEVENTPROC callback, DWORD pid = 0)
      : hook_(SetWinEventHook(event, event, nullptr, callback, pid, 0,
                              WINEVENT_OUTOFCONTEXT | (pid ? 0 : WINEVENT_SKIPOWNPROCESS))) {}
  ~EventHook() { Unhook(); }
  EventHook(const EventHook&) = delete;
  EventHook& operator=(const EventHook&) = delete;
  explicit operator bool() const { return hook_ != nullptr; }
  void Unhook() {
    if (hook_) UnhookWinEvent(hook_);
    hook_ = nullptr;
  }

 private:
  HWINEVENTHOOK hook_;
};

// A screen reader's loop: the events it hooked are delivered while this thread takes its messages.
void TakeMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The run's report, waited for in such a loop; null where none came.
HWND ReportTakingMessages(DWORD pid) {
  HWND report = nullptr;
  for (DWORD deadline = GetTickCount() + 10 * driver::kPatience;
       !report && static_cast<int>(deadline - GetTickCount()) > 0;) {
    TakeMessages();
    report = driver::WaitForDialog("Information", pid, 0);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return report;
}

void CALLBACK OnNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (!heard || driver::ProcessOf(window) != heard->pid) return;
  IAccessible* accessible = nullptr;
  VARIANT element;
  VariantInit(&element);
  if (FAILED(AccessibleObjectFromEvent(window, object, child, &accessible, &element)) || !accessible) return;
  const owners::UniqueCom<IAccessible> owned(accessible);
  heard->names.push_back(NameOf(accessible, element));
}

TEST_F(AccessibilityTest, EachStatusIsAnnouncedAndCanBeReadWhileTheRunWorks) {
  series::Layout layout = StageSeries([](series::Options& o) { o.extraFiles = 300; });
  const std::vector<std::string> statuses = TypicalStatuses(layout);
  Announcements announcements;
  EventHook hook(EVENT_OBJECT_NAMECHANGE, OnNameChange);
  ASSERT_TRUE(hook);
  driver::Process program(driver::UninstallExe(), "go");
  announcements.pid = program.Id();
  heard = &announcements;
  const HWND report = ReportTakingMessages(program.Id());
  heard = nullptr;
  hook.Unhook();
  ASSERT_TRUE(report);

  // Announced: only the run's own statuses, among them at least one step while it worked.
  EXPECT_THAT(announcements.names, Each(AnyOfArray(statuses)));
  EXPECT_TRUE(std::any_of(announcements.names.begin(), announcements.names.end(),
                          [](const std::string& name) { return name.rfind("Deleting ", 0) == 0; }));
  // And the status in place can be read, beside the buttons' names, while the report waits.
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  EXPECT_THAT(AccessibleNames(window), Contains("Uninstall Complete..."));
  ASSERT_TRUE(driver::ClickButton(report, "OK"));
  EXPECT_TRUE(program.WaitForExit());
}

// Focus changes in one process, with what each focused window was when it got the focus.
struct FocusSeen {
  DWORD pid = 0;
  std::vector<std::pair<HWND, std::string>> buttons;  // the buttons that took it: their window and text
  int hiddenTakers = 0;                               // windows that took it while hidden
};
FocusSeen* focusSeen = nullptr;

void CALLBACK OnFocus(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
  if (!focusSeen || !window || driver::ProcessOf(window) != focusSeen->pid) return;
  if (!IsWindowVisible(window)) ++focusSeen->hiddenTakers;
  char windowClass[64] = {};
  GetClassNameA(window, windowClass, sizeof windowClass);
  if (lstrcmpiA(windowClass, "Button") == 0) focusSeen->buttons.push_back({GetParent(window), driver::Text(window)});
}

// After a failed run a screen reader finds the error list by its name and no longer the last status,
// and the focus never rests on a hidden button on the way.
TEST_F(AccessibilityTest, AfterAFailedRunTheListIsNamedAndTheOldStatusIsGone) {
  FocusSeen seen;
  EventHook hook(EVENT_OBJECT_FOCUS, OnFocus);
  ASSERT_TRUE(hook);
  driver::Process program(driver::UninstallExe(), "go");
  seen.pid = program.Id();
  focusSeen = &seen;
  const HWND report = ReportTakingMessages(program.Id());
  ASSERT_TRUE(report);
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  ASSERT_TRUE(driver::ClickButton(report, "&Yes"));
  HWND list = driver::ErrorListOf(window);
  ASSERT_TRUE(driver::WaitUntilShown(list));
  HWND close = driver::FindChild(window, "Button", "&Close");
  for (DWORD deadline = GetTickCount() + driver::kPatience;
       std::find(seen.buttons.begin(), seen.buttons.end(), std::make_pair(window, std::string("&Close"))) ==
           seen.buttons.end() &&
       static_cast<int>(deadline - GetTickCount()) > 0;) {
    TakeMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  focusSeen = nullptr;
  hook.Unhook();

  const std::vector<std::string> names = AccessibleNames(window);
  EXPECT_THAT(names, Contains("Errors"));
  EXPECT_THAT(names, Contains("Close"));
  EXPECT_THAT(names, ::testing::Not(Contains("Uninstall Complete...")));
  EXPECT_THAT(names, ::testing::Not(Contains(::testing::HasSubstr("Deleting"))));
  // The only button of the window that took the focus is Close, once it was shown (the report's own
  // buttons are the dialog's).
  std::vector<std::string> windowButtons;
  for (const auto& button : seen.buttons)
    if (button.first == window) windowButtons.push_back(button.second);
  EXPECT_THAT(windowButtons, ::testing::ElementsAre("&Close"));
  EXPECT_EQ(seen.hiddenTakers, 0);
  ASSERT_TRUE(driver::Click(close));
  EXPECT_TRUE(program.WaitForExit());
}

// How far the bar is filled, as its own messages tell; the window answers them while it works.
struct Fill {
  LRESULT position = 0, range = 0;
};

Fill FillOf(HWND bar) {
  Fill fill;
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &answer)) fill.position = answer;
  if (SendMessageTimeoutA(bar, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, 5000, &answer)) fill.range = answer;
  return fill;
}

// What a screen reader read of the bar, the bar's fill just before and just after, and the least and
// most the reader may say in per cent of the bar's range.
struct BarReading {
  std::string name, value;
  LONG role = 0;
  Fill before, after;
  LRESULT lowest = 0, highest = 0;
};

// `object` is the bar's accessible object, as a screen reader keeps it while it follows the bar.
// The window may move the bar between any two of these requests. While the bar shows, its position
// and its range only grow, so the value read lies between the least fill the two readings allow (the
// first position against the last range) and the most (the last position against the first range).
BarReading ReadBar(HWND bar, IAccessible* object) {
  BarReading reading;
  reading.before = FillOf(bar);
  reading.name = NameOf(object, Self());
  ValueOf(object, reading.value);
  VARIANT role;
  VariantInit(&role);
  if (object->get_accRole(Self(), &role) == S_OK && role.vt == VT_I4) reading.role = role.lVal;
  reading.after = FillOf(bar);
  if (reading.after.range > 0 && reading.before.range > 0) {
    reading.lowest = reading.before.position * 100 / reading.after.range;
    reading.highest = (reading.after.position * 100 + reading.before.range - 1) / reading.before.range;
  }
  return reading;
}

// Value changes announced by one window.
struct ValueChanges {
  HWND window = nullptr;
  int count = 0;
};
ValueChanges* valueChanges = nullptr;

void CALLBACK OnValueChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (valueChanges && window == valueChanges->window && object == OBJID_CLIENT) ++valueChanges->count;
}

// While the removal works, a screen reader in another process finds the bar by its name, as a
// progress bar, reads how far it is filled and hears it move.
TEST_F(AccessibilityTest, TheProgressBarHasANameAndAValue) {
  series::Layout layout = StageSeries();
  // One large folder keeps the bar filled in part for a while: each reading waits for the window to
  // take its messages.
  staging::MakeManyFiles(layout.appDir, 20000);
  driver::Process program(driver::UninstallExe(), "go");
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  HWND bar = FindWindowExA(window, nullptr, PROGRESS_CLASSA, nullptr);
  ASSERT_TRUE(bar);
  ValueChanges changes;
  changes.window = bar;
  valueChanges = &changes;
  EventHook hook(EVENT_OBJECT_VALUECHANGE, OnValueChange, program.Id());
  ASSERT_TRUE(hook);
  std::vector<BarReading> readings;
  owners::UniqueCom<IAccessible> object;
  HWND report = nullptr;
  for (DWORD deadline = GetTickCount() + 10 * driver::kPatience;
       !(report = driver::WaitForDialog("Information", program.Id(), 0)) &&
       static_cast<int>(deadline - GetTickCount()) > 0;) {
    TakeMessages();
    if (!IsWindowVisible(bar)) {
      Sleep(1);
    } else if (object) {
      readings.push_back(ReadBar(bar, object.get()));
    } else {
      object = AccessibleOf(bar, OBJID_CLIENT);
    }
  }
  object.reset();
  TakeMessages();
  valueChanges = nullptr;
  hook.Unhook();
  ASSERT_TRUE(report);
  EXPECT_GT(changes.count, 0);
  ASSERT_FALSE(readings.empty());
  bool partlyFilled = false;
  Fill last = readings.front().before;
  for (const BarReading& reading : readings) {
    // The bounds below hold only where the bar never moves back: its range never shrinks (nor does a
    // range the control starts with give way to a smaller one), nor does its position.
    for (const Fill& fill : {reading.before, reading.after}) {
      EXPECT_GE(fill.range, last.range);
      EXPECT_GE(fill.position, last.position);
      last = fill;
    }
    EXPECT_EQ(reading.name, "Progress");
    EXPECT_EQ(reading.role, ROLE_SYSTEM_PROGRESSBAR);
    ASSERT_FALSE(reading.value.empty());
    EXPECT_EQ(reading.value.back(), '%') << reading.value;
    const long percent = std::strtol(reading.value.c_str(), nullptr, 10);
    EXPECT_GE(percent, reading.lowest) << reading.value;
    EXPECT_LE(percent, reading.highest) << reading.value;
    partlyFilled = partlyFilled || (percent > 0 && percent < 100);
  }
  EXPECT_TRUE(partlyFilled) << readings.size() << " readings";
  ASSERT_TRUE(driver::ClickButton(report, "OK"));
  EXPECT_TRUE(program.WaitForExit());
}

// The bar's filled share, as a screen reader reads it in one request, against the files gone, which
// this test counts after each reading: the share only grows, never says more than is gone, and
// stands at its end when the removal ends, also where a file could not go.
class ProgressShareTest : public AccessibilityTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgressShareTest, TheFilledShareFollowsTheFilesGoneNeverShrinksAndEndsFull) {
  const bool withError = GetParam();
  series::Layout layout = StageSeries();
  staging::MakeManyFiles(layout.appDir, 20000);
  const std::vector<std::string> folders = {layout.startMenuFolder + "\\", layout.videosDir, layout.xtrasDir,
                                            layout.appDir, layout.parentDir};
  // Counted from the Linux side: a folder that this test held open to count it could not be removed.
  if (!links::UnderWine()) GTEST_SKIP() << "counts the files from the Linux side";
  std::vector<std::string> unixFolders;
  for (const std::string& folder : folders) unixFolders.push_back(links::UnixPath(folder));
  const auto filesLeft = [&unixFolders] {
    const std::optional<unsigned> count = links::PlainFilesFromLinux(unixFolders);
    EXPECT_TRUE(count) << "the files could not be counted";
    return count.value_or(0);
  };
  // Every file of the folders goes but the program file, which goes last.
  const unsigned toGo = filesLeft() - 1;
  std::unique_ptr<staging::HeldOpen> held;
  if (withError) held = std::make_unique<staging::HeldOpen>(layout.xtrasDir + "CASTFX.X32");
  driver::Process program(driver::UninstallExe(), "go");
  HWND window = driver::WaitForMainWindow(program.Id());
  ASSERT_TRUE(window);
  HWND bar = FindWindowExA(window, nullptr, PROGRESS_CLASSA, nullptr);
  ASSERT_TRUE(bar);
  owners::UniqueCom<IAccessible> object;
  HWND report = nullptr;
  std::vector<long> shares;
  for (DWORD deadline = GetTickCount() + 10 * driver::kPatience;
       !(report = driver::WaitForDialog("Information", program.Id(), 0)) &&
       static_cast<int>(deadline - GetTickCount()) > 0;) {
    if (!IsWindowVisible(bar)) {
      Sleep(1);
      continue;
    }
    if (!object) {
      object = AccessibleOf(bar, OBJID_CLIENT);
      continue;
    }
    std::string value;
    if (!ValueOf(object.get(), value)) continue;
    const long share = std::strtol(value.c_str(), nullptr, 10);
    // Counted after the reading, the files gone are at least those the bar had counted (the held
    // file is one that the bar counts as dealt with, though it stays).
    const unsigned gone = toGo + 1 - std::min(filesLeft(), toGo + 1);
    EXPECT_LE(static_cast<long long>(share) * toGo, 100LL * (gone + (withError ? 1 : 0)))
        << share << "% with " << gone << " of " << toGo;
    if (!shares.empty()) {
      EXPECT_GE(share, shares.back());
    }
    shares.push_back(share);
  }
  ASSERT_TRUE(report);
  EXPECT_TRUE(std::any_of(shares.begin(), shares.end(), [](long share) { return share > 0 && share < 100; }))
      << shares.size() << " readings";
  // The run is over: nothing moves the bar while the report shows, so its values can be read one by one.
  const Fill fill = FillOf(bar);
  EXPECT_GT(fill.range, 0);
  EXPECT_EQ(fill.position, fill.range);
  ASSERT_TRUE(object);
  std::string value;
  ASSERT_TRUE(ValueOf(object.get(), value));
  EXPECT_EQ(value, "100%");
  object.reset();
  EXPECT_EQ(driver::DialogText(report), withError ? reports::kOffer : reports::kSuccess);
  ASSERT_TRUE(driver::ClickButton(report, withError ? "&No" : "OK"));
  EXPECT_TRUE(program.WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgressShareTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAFileInUse" : "WithoutErrors";
                         });

}  // namespace
