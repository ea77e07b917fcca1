// Path texts as the file system compares them, on the Windows side: one comparison without regard
// to case, the test of lying inside a folder, and the final path a path leads to.
#include <windows.h>

#include <set>
#include <string>

#include <gmock/gmock.h>

#include "fixture.h"
#include "ownership/FileRules.h"
#include "toolkit/base/Files.h"

namespace {

TEST(PathText, ComparedWithoutRegardToCaseBeyondAscii) {
  struct {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } const cases[] = {
      {L"C:\\Windows", L"c:\\WINDOWS", true},
      {L"C:\\Tav\u00E9lin Edu Series", L"C:\\TAV\u00C9LIN EDU SERIES", true},
      {L"C:\\\u0418\u0433\u0440\u044B", L"C:\\\u0418\u0413\u0420\u042B", true},  // Cyrillic
      {L"C:\\Windows", L"C:\\Windows2", false},
      {L"C:\\Windows", L"C:\\Windows\\", false},  // comparable paths carry no trailing separator
      {L"C:\\Tav\u00E9lin", L"C:\\Tavelin", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ownership::SamePathText(c.a, c.b), c.same) << ::testing::PrintToString(std::wstring(c.a));
    EXPECT_EQ(toolkit::CompareIgnoringCase(c.a, c.b) == 0, c.same);
  }
  EXPECT_LT(toolkit::CompareIgnoringCase(L"a", L"B"), 0);
  EXPECT_GT(toolkit::CompareIgnoringCase(L"b", L"A"), 0);
  // A set of paths holds each once, however it is spelled.
  const std::set<std::wstring, ownership::PathTextLess> paths = {L"C:\\Series", L"c:\\SERIES", L"C:\\Series\\Game1"};
  EXPECT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths.count(L"C:\\SERIES\\GAME1"), 1u);
}

TEST(PathText, LiesInsideOnlyBelowTheFolderItself) {
  struct {
    const wchar_t* inner;
    const wchar_t* outer;
    bool inside;
  } const cases[] = {
      {L"C:\\Series\\Game1", L"C:\\Series", true},
      {L"C:\\Series\\Game1\\Xtras\\CASTFX.X32", L"c:\\SERIES", true},
      {L"C:\\Series", L"C:", true},  // the root as final paths name it
      {L"C:\\Series", L"C:\\Series", false},
      {L"C:\\Series2", L"C:\\Series", false},
      {L"C:\\Series", L"C:\\Series\\Game1", false},
      {L"C:\\Series", L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ownership::LiesInside(c.inner, c.outer), c.inside)
        << ::testing::PrintToString(std::wstring(c.inner)) << " in " << ::testing::PrintToString(std::wstring(c.outer));
}

using FinalPathTest = StagedTest;

// The final path of what a path names, as the system resolves it, whatever the spelling; "C:" alone
// is the drive's root, never its current folder.
TEST_F(FinalPathTest, OfAPathIsWhereItLeads) {
  staging::MakeFolder(root + "Game1");
  const std::wstring folder = toolkit::Widened(root + "Game1");
  const std::wstring upper = toolkit::Widened(root + "GAME1\\");
  EXPECT_TRUE(ownership::SamePathText(ownership::FinalPathOf(upper), ownership::ComparablePath(folder)));
  EXPECT_EQ(ownership::FinalPathOf(toolkit::Widened(root + "missing")), L"");
  wchar_t current[MAX_PATH] = L"";
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const std::wstring drive = ownership::FinalPathOf(std::wstring(L"C:"));
  SetCurrentDirectoryW(current);
  EXPECT_TRUE(ownership::SamePathText(drive, L"C:")) << ::testing::PrintToString(drive);
}

}  // namespace
