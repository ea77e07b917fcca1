// What a Windows user and engineer expect of the program beyond its own job: the manifest and version
// information in the built file, geometry scaled to the display's DPI, the keyboard, and a window that
// a click or a close cannot pull from under a running uninstall.
#include <windows.h>

#include <gmock/gmock.h>

#include "driver.h"
#include "fixture.h"
#include "formrun.h"
#include "uTavelinUninstall.h"

using formrun::AltKey;
using formrun::Await;
using formrun::Dialog;
using formrun::Key;
using formrun::NoteFocus;
using formrun::Press;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = LoadLibraryExA(driver::UninstallExe().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(program);
  }
  void TearDown() override { FreeLibrary(program); }

  std::string Resource(LPCSTR type, LPCSTR name) {
    HRSRC found = FindResourceA(program, name, type);
    if (!found) return std::string();
    HGLOBAL loaded = LoadResource(program, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(program, found));
  }

  HMODULE program = nullptr;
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
  EXPECT_TRUE(FindResourceA(program, MAKEINTRESOURCEA(1), RT_GROUP_ICON));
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
  EXPECT_EQ(value("FileDescription"), "Uninstall");
  EXPECT_EQ(value("ProductName"), "Tav\xE9lin Edu Series");
  EXPECT_EQ(value("FileVersion"), "1.0.0");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
}

// The window at 96 and at 144 pixels per inch, set as a user would in the prefix's display settings.
TEST(DpiTest, LayoutScalesWithTheDisplay) {
  for (int dpi : {96, 144}) {
    HKEY desktop = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &desktop, nullptr),
              ERROR_SUCCESS);
    DWORD value = dpi;
    RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    driver::Process program(driver::UninstallExe(), "");
    HWND window = driver::WaitForMainWindow(program.Id());
    value = 96;
    RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(desktop);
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
  // Enter in the confirmation is "&Yes": the removal pass of a single argument runs here.
  formrun::Outcome yes =
      formrun::Run({"x"}, {AltKey('y'), Await("Confirm"), Key(VK_RETURN), Dialog("Information", "OK")});
  EXPECT_TRUE(yes.allActionsDone);
  EXPECT_EQ(yes.statuses.back(), "Uninstall Complete...");
  EXPECT_FALSE(staging::RecordExists());

  // Tab to "Cancel", Enter: nothing happens.
  formrun::Outcome cancel = formrun::Run({"a", "b"}, {AltKey('y'), Await("Confirm"), Key(VK_TAB), Key(VK_RETURN)});
  EXPECT_TRUE(cancel.allActionsDone);
  EXPECT_TRUE(cancel.statuses.empty());
  EXPECT_FALSE(cancel.closedByItself);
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
  // While the run pumps messages, the user clicks "&Yes" again and presses the close box.
  formrun::Outcome outcome = formrun::Run(
      {"x"}, {Press("&Yes"), Dialog("Confirm", "&Yes"), Dialog("Information", "&Yes")}, [&](const std::string& status) {
        if (status != "Deleting program files...") return;
        HWND form = frmUnTavelin->Handle();
        HWND yes = frmUnTavelin->btnYes.Handle();
        PostMessageA(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(yes), BN_CLICKED), reinterpret_cast<LPARAM>(yes));
        PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
        ++confirmations;
      });
  EXPECT_EQ(confirmations, 1);
  EXPECT_TRUE(outcome.allActionsDone);
  // No second confirmation: the dialogs are the first confirmation and the report.
  EXPECT_EQ(outcome.dialogTexts.size(), 2u);
  // The run went to its end, and the close asked for meanwhile took effect then, although the
  // answer to the report would have kept the window open.
  EXPECT_EQ(outcome.statuses.back(), "Uninstall Complete...");
  EXPECT_EQ(outcome.errors.back(), "end of file");
  EXPECT_TRUE(outcome.closedByItself);
}

}  // namespace
