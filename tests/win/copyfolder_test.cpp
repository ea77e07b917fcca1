// The copy's private folder, made in this process: its access rules as the system reports them, and
// the hold that keeps it and the copy where they are until the copy has started.
#include <windows.h>

#include <aclapi.h>

#include <gmock/gmock.h>

#include "fixture.h"
#include "handover/CopyFolder.h"
#include "links.h"
#include "ownership/PrivateSecurity.h"
#include "pending.h"
#include "places.h"
#include "removal/ErrorLog.h"

using ::testing::ElementsAre;

namespace {

const DWORD kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
const ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Full control for SYSTEM and Administrators, read and execute for Users (`usersMay`), passed on to
// what the folder holds (`aceFlags`), and nothing inherited from above.
void ExpectPrivate(HANDLE object, SE_OBJECT_TYPE type, const std::string& what, DWORD aceFlags = kPassedOn,
                   ACCESS_MASK usersMay = kReadAndExecute) {
  SCOPED_TRACE(what);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_TRUE(dacl);
  struct {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK rights;
  } const expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                        {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                        {WinBuiltinUsersSid, usersMay}};
  EXPECT_EQ(dacl->AceCount, 3u);
  for (DWORD i = 0; i < dacl->AceCount && i < 3; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(ace->Header.AceFlags, aceFlags) << i;  // none inherited itself
    EXPECT_EQ(ace->Mask, expected[i].rights) << i;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(expected[i].who, nullptr, sid, &size));
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), sid)) << i;
  }
  LocalFree(descriptor);
}

// Wine 8 keeps no access rules with files: it turns them into the Unix mode and shows, read back,
// what it derives from that mode. What it can keep of the rules is that nobody but SYSTEM and the
// folder's owner may change anything in it.
void ExpectNoOneElseMayChange(HANDLE folder, const std::string& what) {
  SCOPED_TRACE(what);
  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(dacl);
  BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof system;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
  const ACCESS_MASK changes = FILE_GENERIC_WRITE | DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID who = const_cast<DWORD*>(&ace->SidStart);
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace->Mask & changes)) {
      EXPECT_TRUE(EqualSid(who, system) || EqualSid(who, owner)) << i;
    }
  }
  LocalFree(descriptor);
}

// What Wine keeps of a file's rules besides: nobody is let in but SYSTEM, Administrators, Users and
// the owner (Wine gives the owner what the rules give the groups it belongs to); a file made without
// rules of its own shows Everyone, whom Wine derives from the Unix mode that others may read.
void ExpectNobodyElseLetIn(HANDLE file, const std::string& what) {
  SCOPED_TRACE(what);
  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(dacl);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID who = const_cast<DWORD*>(&ace->SidStart);
    const bool known = IsWellKnownSid(who, WinLocalSystemSid) || IsWellKnownSid(who, WinBuiltinAdministratorsSid) ||
                       IsWellKnownSid(who, WinBuiltinUsersSid) || EqualSid(who, owner);
    EXPECT_TRUE(known) << "an entry for someone else: " << i;
  }
  LocalFree(descriptor);
}

// The folder opened anew by its path, as anyone else reaches it.
void ExpectPrivateByPath(const std::string& folder) {
  HANDLE opened = CreateFileA(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE) << folder;
  if (links::UnderWine())
    ExpectNoOneElseMayChange(opened, folder);
  else
    ExpectPrivate(opened, SE_FILE_OBJECT, folder);
  CloseHandle(opened);
}

// The rules themselves, exactly, on an object whose rules Wine keeps as they are given.
TEST(CopyFolderRules, FullControlForSystemAndAdministratorsReadAndExecuteForUsersNothingInherited) {
  ownership::PrivateSecurity security;
  ASSERT_TRUE(security.Descriptor());
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Descriptor(), FALSE};
  HANDLE event = CreateEventA(&attributes, TRUE, FALSE, nullptr);
  ASSERT_TRUE(event);
  ExpectPrivate(event, SE_KERNEL_OBJECT, "an object made with the copy folder's rules");
  CloseHandle(event);
}

using CopyFolderTest = StagedTest;

// The log file c:\_pr_errLog.txt, where the program makes it, gets rules of its own: in drive C's
// root it would inherit "Authenticated Users: Modify" on Windows, and anyone could rewrite it or give
// it a second name, which keeps every later run from writing it. Full control for SYSTEM and
// Administrators, read for Users, nothing passed on and nothing inherited; the rules exactly on an
// object whose rules Wine keeps as given, and the file's as far as Wine keeps them.
TEST_F(CopyFolderTest, TheLogFileIsMadeWithRulesOfItsOwn) {
  ownership::PrivateSecurity security(ownership::PrivateSecurity::Of::File);
  ASSERT_TRUE(security.Descriptor());
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Descriptor(), FALSE};
  HANDLE event = CreateEventA(&attributes, TRUE, FALSE, nullptr);
  ASSERT_TRUE(event);
  ExpectPrivate(event, SE_KERNEL_OBJECT, "an object made with the log file's rules", 0, FILE_GENERIC_READ);
  CloseHandle(event);

  ASSERT_FALSE(staging::Exists(staging::kLogFile));
  {
    removal::ErrorLog log;
    log.Add("Could not delete file C:\\a.dat due to a sharing violation.");
  }
  EXPECT_THAT(LogFileLines(), ElementsAre("Could not delete file C:\\a.dat due to a sharing violation."));
  HANDLE file = CreateFileA(staging::kLogFile, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  if (links::UnderWine()) {
    ExpectNoOneElseMayChange(file, staging::kLogFile);
    ExpectNobodyElseLetIn(file, staging::kLogFile);
  } else {
    ExpectPrivate(file, SE_FILE_OBJECT, staging::kLogFile, 0, FILE_GENERIC_READ);
  }
  CloseHandle(file);
}

TEST_F(CopyFolderTest, AFreshPrivateFolderHoldsTheCopyUntilLetGo) {
  const std::string base = root + "temp";
  staging::MakeFolder(base);
  std::string folder;
  std::string copyPath;
  {
    ownership::PrivateCopy copy;
    ASSERT_TRUE(copy.Make(base, "MZ the program's bytes"));
    const std::vector<std::string> made = copy.MadeByThisRun();
    ASSERT_EQ(made.size(), 2u);  // the copy and its folder, never the base
    copyPath = made[0];
    folder = made[1];
    EXPECT_THAT(series::CopyFoldersIn(base), ElementsAre(folder));
    EXPECT_EQ(copyPath, folder + "\\tmpkelbry316.exe");
    EXPECT_EQ(copy.Path(), copyPath);
    EXPECT_EQ(staging::ReadFile(copyPath), "MZ the program's bytes");
    EXPECT_EQ(GetFileAttributesA(copyPath.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    // The rules as the system keeps them with the folder, read back as anyone else would.
    ExpectPrivateByPath(folder);

    // Held: neither folder can be renamed, the copy can be neither moved, deleted nor written.
    EXPECT_FALSE(MoveFileA(folder.c_str(), (folder + "-swapped").c_str()));
    EXPECT_FALSE(MoveFileA(base.c_str(), (base + "-swapped").c_str()));
    EXPECT_FALSE(MoveFileA(copyPath.c_str(), (copyPath + ".moved").c_str()));
    EXPECT_FALSE(DeleteFileA(copyPath.c_str()));
    HANDLE writer = CreateFileA(copyPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  }
  // Let go, everything stays for the restart, and the same rename goes through.
  EXPECT_EQ(staging::ReadFile(copyPath), "MZ the program's bytes");
  EXPECT_TRUE(MoveFileA(folder.c_str(), (folder + "-later").c_str()));
}

TEST_F(CopyFolderTest, EveryRunMakesAFolderOfItsOwnBesideEarlierOnes) {
  const std::string base = root + "temp";
  staging::MakeFolder(base + "\\tmp-0123456789abcdef");  // an earlier run's
  ownership::PrivateCopy first;
  ownership::PrivateCopy second;
  ASSERT_TRUE(first.Make(base, "one"));
  ASSERT_TRUE(second.Make(base, "two"));
  EXPECT_NE(first.MadeByThisRun()[1], second.MadeByThisRun()[1]);
  EXPECT_EQ(first.MadeByThisRun().size(), 2u);
  EXPECT_EQ(series::CopyFoldersIn(base).size(), 3u);
  EXPECT_EQ(staging::ReadFile(first.Path()), "one");
  EXPECT_EQ(staging::ReadFile(second.Path()), "two");
}

// The deletions at restart added since `before`, by their stored source.
std::vector<std::string> ScheduledSince(const std::vector<pending::Operation>& before) {
  const std::vector<pending::Operation> now = pending::Operations();
  std::vector<std::string> added;
  for (std::size_t i = before.size(); i < now.size(); ++i) {
    EXPECT_EQ(now[i].target, "") << now[i].source;  // a deletion, not a rename
    added.push_back(places::Upper(now[i].source));
  }
  return added;
}

// Each thing made is left to the restart the moment it exists: a process ended right after making
// the folder leaves it scheduled, and once the copy is made the copy goes before the folder's last
// entry, so that the folder is empty by then.
TEST_F(CopyFolderTest, EachThingMadeIsLeftToTheRestartTheMomentItExists) {
  const std::string base = root + "temp";
  staging::MakeFolder(base);
  const std::vector<pending::Operation> before = pending::Operations();
  ownership::PrivateCopy copy;
  ASSERT_TRUE(copy.MakeFolder(base));
  const std::vector<std::string> folders = series::CopyFoldersIn(base);
  ASSERT_EQ(folders.size(), 1u);
  const std::string folder = places::Upper(pending::StoredForm(folders[0]));
  EXPECT_THAT(ScheduledSince(before), ElementsAre(folder));

  ASSERT_TRUE(copy.MakeCopy("MZ the program's bytes"));
  const std::string copied = places::Upper(pending::StoredForm(copy.Path()));
  EXPECT_THAT(ScheduledSince(before), ElementsAre(folder, copied, folder));
}

// A folder that an ended process left behind, scheduled: nothing took it back, and it is there,
// empty, for the restart to delete.
TEST_F(CopyFolderTest, AFolderLeftByAnEndedRunStaysScheduled) {
  const std::string base = root + "temp";
  staging::MakeFolder(base);
  const std::vector<pending::Operation> before = pending::Operations();
  { ASSERT_TRUE(ownership::PrivateCopy().MakeFolder(base)); }
  const std::vector<std::string> folders = series::CopyFoldersIn(base);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_THAT(ScheduledSince(before), ElementsAre(places::Upper(pending::StoredForm(folders[0]))));
}

// A copy taken back (one that could not be started) goes at once; its folder, whose name the
// restart will delete, stays empty until then instead of leaving the name to anyone.
TEST_F(CopyFolderTest, ACopyTakenBackGoesAndLeavesItsScheduledFolderEmpty) {
  const std::string base = root + "temp";
  staging::MakeFolder(base);
  const std::vector<pending::Operation> before = pending::Operations();
  ownership::PrivateCopy copy;
  ASSERT_TRUE(copy.Make(base, "MZ"));
  const std::string copyPath = copy.Path();
  const std::string folder = copyPath.substr(0, copyPath.find_last_of('\\'));
  copy.Discard();
  EXPECT_FALSE(staging::Exists(copyPath));
  EXPECT_THAT(series::CopyFoldersIn(base), ElementsAre(folder));
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str())) << "empty";
  EXPECT_EQ(ScheduledSince(before).size(), 3u);
}

// A base that is a link, that is no folder at all or that is missing gets nothing: not a folder,
// not a file, and a missing base is not made.
TEST_F(CopyFolderTest, NothingIsMadeThroughABaseThatIsALinkOrNoFolder) {
  staging::MakeFolder(root + "elsewhere");
  ASSERT_TRUE(links::SymbolicLink(root + "elsewhere", root + "linked"));
  staging::MakeFile(root + "a file", "someone's");
  for (const std::string& base : {root + "linked", root + "a file", root + "missing"}) {
    ownership::PrivateCopy copy;
    EXPECT_FALSE(copy.Make(base, "MZ")) << base;
    EXPECT_TRUE(copy.MadeByThisRun().empty()) << base;
    EXPECT_EQ(copy.Path(), base);
  }
  EXPECT_TRUE(series::CopyFoldersIn(root + "elsewhere").empty());
  EXPECT_FALSE(staging::Exists(root + "missing"));
  EXPECT_EQ(staging::ReadFile(root + "a file"), "someone's");
  links::RemoveLink(root + "linked");
}

}  // namespace
