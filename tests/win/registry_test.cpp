// The registry accessor on the real registry: the read rule, long values, types and the key's name.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formrun.h"
#include "links.h"
#include "removal/InstallRecord.h"
#include "reports.h"
#include "staging.h"
#include "toolkit/base/Errors.h"
#include "toolkit/base/Handles.h"
#include "toolkit/base/Registry.h"

namespace {

// What the reads below give for a missing value: a text no staged value holds.
const char kDefault[] = "(default)";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    staging::DeleteRecord();
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
  }
  void TearDown() override { staging::DeleteRecord(); }

  std::string Read(const std::string& name) { return registry.ReadString(staging::kRecordKey, name, kDefault); }

  toolkit::TRegIniFile registry{""};
};

TEST_F(RegistryTest, MissingKeyAndMissingValueGiveTheDefault) {
  EXPECT_EQ(Read("IniFile"), kDefault);
  staging::WriteRecordValue("Shortcuts", "C:\\Start");
  EXPECT_EQ(Read("IniFile"), kDefault);
  EXPECT_EQ(Read("Shortcuts"), "C:\\Start");
}

TEST_F(RegistryTest, StoredTextsComeBackAsStored) {
  const std::string longValue = "C:\\" + std::string(1997, 'a');  // 2,000 bytes, well past MAX_PATH
  struct Case {
    const char* name;
    std::string stored;  // raw bytes as written
    DWORD type;
    std::string expected;
  } cases[] = {
      {"Empty", std::string(1, '\0'), REG_SZ, ""},
      {"StoredMarkerText", std::string("!oops", 6), REG_SZ, "!oops"},  // the accessor gives it as stored
      {"Expandable", std::string("%SystemRoot%\\series.ini", 24), REG_EXPAND_SZ, "%SystemRoot%\\series.ini"},
      {"Long", longValue + '\0', REG_SZ, longValue},
      {"NoTerminatingNul", "C:\\Series\\Game1\\UNINST.EXE", REG_SZ, "C:\\Series\\Game1\\UNINST.EXE"},
      {"LongWithoutNul", longValue, REG_SZ, longValue},
      {"Accented", std::string("Tav\xE9lin\0", 8), REG_SZ, "Tav\xE9lin"},
  };
  for (const Case& c : cases) {
    staging::WriteRecordBytes(c.name, c.stored, c.type);
    EXPECT_EQ(Read(c.name), c.expected) << c.name;
  }
}

TEST_F(RegistryTest, NonStringValueRaisesInvalidDataType) {
  staging::WriteRecordBytes("IniFile", std::string("\x01\x00\x00\x00", 4), REG_DWORD);
  try {
    Read("IniFile");
    FAIL() << "no error raised";
  } catch (const toolkit::ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'IniFile'");
  }
  staging::WriteRecordBytes("DisplayName", "abc", REG_BINARY);
  EXPECT_THROW(Read("DisplayName"), toolkit::ERegistryException);
}

// The installer writes the key with the one character U+00E9; the program must find that very key.
// The record is written here only through the wide call, and the program's run shows what it read:
// its common start turns the read-only ini file that "IniFile" names into an archive-only one.
TEST_F(RegistryTest, KeyNameHoldsTheAccentedLetterAsOneCharacter) {
  const std::string folder = staging::FreshFolder("RegistryKeyName");
  const std::string ini = folder + "tavelin.ini";
  staging::MakeFile(ini, "[Series]", FILE_ATTRIBUTE_READONLY);
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tav\u00e9lin Edu Series", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  {
    const toolkit::UniqueKey key(created);
    std::wstring value(ini.begin(), ini.end());  // ASCII
    RegSetValueExW(key.get(), L"IniFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // Yes, Yes reads the record, then hands over (which the test harness keeps from making a copy):
  // the only lines are the hand-over's, none says the ini file could not be read.
  formrun::Outcome outcome = formrun::Run(
      {}, {formrun::Press("&Yes"), formrun::Dialog("Confirm", "&Yes"), formrun::Dialog("Information", "&No")});
  EXPECT_TRUE(outcome.allActionsDone);
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[0].rfind(reports::kCopyNotStarted, 0), 0u) << outcome.errors[0];
  EXPECT_EQ(GetFileAttributesA(ini.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  staging::RemoveTree(folder);
}

TEST_F(RegistryTest, DeletionRemovesValuesAndTheKeyWithItsSubkeys) {
  staging::WriteRecordValue("IniFile", "C:\\x.ini");
  staging::WriteRecordValue("Shortcuts", "C:\\Start");
  staging::CreateRecordSubkey("Component\\Deeper");
  staging::CreateRecordSubkey("Other");

  EXPECT_TRUE(registry.DeleteValue(staging::kRecordKey, "IniFile"));
  EXPECT_FALSE(staging::RecordValueExists("IniFile"));
  EXPECT_TRUE(staging::RecordValueExists("Shortcuts"));

  EXPECT_TRUE(registry.EraseSection(staging::kRecordKey));
  EXPECT_FALSE(staging::RecordExists());
  EXPECT_FALSE(registry.KeyExists(staging::kRecordKey));
}

}  // namespace

namespace {

// The exact read: a text the code page holds comes back as its ANSI bytes; one it cannot hold names
// nothing (the default, and told so), never its look-alike ("Omega") or "?".
TEST_F(RegistryTest, TextsTheCodePageCannotHoldReadAsMissing) {
  staging::WriteRecordValueW(L"Exact", L"C:\\Tav\u00E9lin Edu Series\\Game1\\UNINST.EXE");
  staging::WriteRecordValueW(L"Omega", L"C:\\Program Files\\\u03A9mega Edu\\Game1\\UNINST.EXE");
  staging::WriteRecordValueW(L"Fullwidth", L"C:\\Games\uFF3C..\\Windows");
  bool notExact = true;
  EXPECT_EQ(registry.ReadString(staging::kRecordKey, "Exact", kDefault, &notExact),
            links::Ansi(L"C:\\Tav\u00E9lin Edu Series\\Game1\\UNINST.EXE"));
  EXPECT_FALSE(notExact);
  for (const char* name : {"Omega", "Fullwidth"}) {
    SCOPED_TRACE(name);
    notExact = false;
    EXPECT_EQ(registry.ReadString(staging::kRecordKey, name, kDefault, &notExact), kDefault);
    EXPECT_TRUE(notExact);
  }
}

// The record kept and written back after its key went: every name and text in UTF-16, whatever the
// code page holds, every type, and the key's own access rules (as far as the host keeps them).
TEST_F(RegistryTest, RecordWrittenBackIsTheRecordAsItWas) {
  staging::WriteValuesOfEveryTypeOutsideTheCodePage();
  const wchar_t rules[] = L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;WD)";
  PSECURITY_DESCRIPTOR made = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(rules, SDDL_REVISION_1, &made, nullptr));
  const toolkit::UniqueLocal<void> descriptor(made);
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, staging::kRecordKey, 0, WRITE_DAC | KEY_READ, &opened), ERROR_SUCCESS);
  toolkit::UniqueKey key(opened);
  const auto dacl = [](HKEY of) {
    DWORD size = 0;
    RegGetKeySecurity(of, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> bytes(size ? size : 1);
    if (RegGetKeySecurity(of, DACL_SECURITY_INFORMATION, bytes.data(), &size) != ERROR_SUCCESS) return std::wstring();
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(bytes.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
      return std::wstring();
    const toolkit::UniqueLocal<wchar_t> heldText(text);
    return std::wstring(text);
  };
  const bool rulesKept = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.get()) == ERROR_SUCCESS;
  const std::wstring stagedRules = dacl(key.get());
  key.reset();
  const auto staged = staging::RecordValuesW();

  removal::InstallRecord record(staging::kRecordKey);
  record.KeepValues();
  record.Erase();
  ASSERT_FALSE(staging::RecordExists());
  EXPECT_TRUE(record.WriteBack());
  EXPECT_TRUE(staging::RecordValuesW() == staged);
  if (rulesKept && !stagedRules.empty()) {
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, staging::kRecordKey, 0, READ_CONTROL, &opened), ERROR_SUCCESS);
    key.reset(opened);
    EXPECT_EQ(dacl(key.get()), stagedRules);
  } else {
    std::printf("the host keeps no access rules of registry keys: only the values are compared\n");
  }
}

}  // namespace
