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
#include "toolkit/base/Handles.h"

using ::testing::ElementsAre;

namespace {

const DWORD kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
const ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// The access rules of an object, with its owner and the flags of its descriptor, as the system
// reports them; freed when the object goes.
class Rules {
 public:
  Rules(HANDLE object, SE_OBJECT_TYPE type) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    read_ = GetSecurityInfo(object, type, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner_, nullptr,
                            &dacl_, nullptr, &descriptor) == ERROR_SUCCESS &&
            dacl_;
    descriptor_.reset(descriptor);
  }

  bool Read() const { return read_; }
  PSID Owner() const { return owner_; }
  bool Protected() const {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor_.get(), &control, &revision) && (control & SE_DACL_PROTECTED);
  }
  // Every entry, in order.
  std::vector<const ACCESS_ALLOWED_ACE*> Entries() const {
    std::vector<const ACCESS_ALLOWED_ACE*> entries;
    for (DWORD i = 0; i < dacl_->AceCount; ++i) {
      void* entry = nullptr;
      if (GetAce(dacl_, i, &entry)) entries.push_back(static_cast<const ACCESS_ALLOWED_ACE*>(entry));
    }
    return entries;
  }

 private:
  bool read_ = false;
  PSID owner_ = nullptr;
  PACL dacl_ = nullptr;
  toolkit::UniqueLocal<void> descriptor_;  // holds the owner and the entries above
};

PSID WhoOf(const ACCESS_ALLOWED_ACE* entry) { return const_cast<DWORD*>(&entry->SidStart); }

// Full control for SYSTEM and Administrators, read and execute for Users (`usersMay`), passed on to
// what the folder holds (`aceFlags`), and nothing inherited from above.
void ExpectPrivate(HANDLE object, SE_OBJECT_TYPE type, const std::string& what, DWORD aceFlags = kPassedOn,
                   ACCESS_MASK usersMay = kReadAndExecute) {
  SCOPED_TRACE(what);
  const Rules rules(object, type);
  ASSERT_TRUE(rules.Read());
  EXPECT_TRUE(rules.Protected());
  struct {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK rights;
  } const expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                        {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                        {WinBuiltinUsersSid, usersMay}};
  const std::vector<const ACCESS_ALLOWED_ACE*> entries = rules.Entries();
  EXPECT_EQ(entries.size(), 3u);
  for (std::size_t i = 0; i < entries.size() && i < 3; ++i) {
    const ACCESS_ALLOWED_ACE* ace = entries[i];
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(ace->Header.AceFlags, aceFlags) << i;  // none inherited itself
    EXPECT_EQ(ace->Mask, expected[i].rights) << i;
    EXPECT_TRUE(IsWellKnownSid(WhoOf(ace), expected[i].who)) << i;
  }
}

// Wine 8 keeps no access rules with files: it turns them into the Unix mode and shows, read back,
// what it derives from that mode. What it can keep of the rules is that nobody but SYSTEM and the
// folder's owner may change anything in it.
void ExpectNoOneElseMayChange(HANDLE folder, const std::string& what) {
  SCOPED_TRACE(what);
  const Rules rules(folder, SE_FILE_OBJECT);
  ASSERT_TRUE(rules.Read());
  const ACCESS_MASK changes = FILE_GENERIC_WRITE | DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
  for (const ACCESS_ALLOWED_ACE* ace : rules.Entries()) {
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace->Mask & changes)) {
      EXPECT_TRUE(IsWellKnownSid(WhoOf(ace), WinLocalSystemSid) || EqualSid(WhoOf(ace), rules.Owner()));
    }
  }
}

// What Wine keeps of a file's rules besides: nobody is let in but SYSTEM, Administrators, Users and
// the owner (Wine gives the owner what the rules give the groups it belongs to); a file made without
// rules of its own shows Everyone, whom Wine derives from the Unix mode that others may read.
void ExpectNobodyElseLetIn(HANDLE file, const std::string& what) {
  SCOPED_TRACE(what);
  const Rules rules(file, SE_FILE_OBJECT);
  ASSERT_TRUE(rules.Read());
  for (const ACCESS_ALLOWED_ACE* ace : rules.Entries()) {
    const PSID who = WhoOf(ace);
    const bool known = IsWellKnownSid(who, WinLocalSystemSid) || IsWellKnownSid(who, WinBuiltinAdministratorsSid) ||
                       IsWellKnownSid(who, WinBuiltinUsersSid) || EqualSid(who, rules.Owner());
    EXPECT_TRUE(known) << "an entry for someone else";
  }
}

// Opened anew by its path, as anyone else reaches it, for its rules.
toolkit::UniqueFile OpenForRules(const std::string& path) {
  return toolkit::UniqueFile(CreateFileA(path.c_str(), READ_CONTROL,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The folder opened anew by its path, as anyone else reaches it.
void ExpectPrivateByPath(const std::string& folder) {
  const toolkit::UniqueFile opened = OpenForRules(folder);
  ASSERT_TRUE(opened) << folder;
  if (links::UnderWine())
    ExpectNoOneElseMayChange(opened.get(), folder);
  else
    ExpectPrivate(opened.get(), SE_FILE_OBJECT, folder);
}

// An object made with the rules of `security`, whose rules Wine keeps as they are given.
toolkit::UniqueHandle ObjectMadeWith(ownership::PrivateSecurity& security) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Descriptor(), FALSE};
  return toolkit::UniqueHandle(CreateEventA(&attributes, TRUE, FALSE, nullptr));
}

// The rules themselves, exactly, on an object whose rules Wine keeps as they are given.
TEST(CopyFolderRules, FullControlForSystemAndAdministratorsReadAndExecuteForUsersNothingInherited) {
  ownership::PrivateSecurity security;
  ASSERT_TRUE(security.Descriptor());
  const toolkit::UniqueHandle event = ObjectMadeWith(security);
  ASSERT_TRUE(event);
  ExpectPrivate(event.get(), SE_KERNEL_OBJECT, "an object made with the copy folder's rules");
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
  const toolkit::UniqueHandle event = ObjectMadeWith(security);
  ASSERT_TRUE(event);
  ExpectPrivate(event.get(), SE_KERNEL_OBJECT, "an object made with the log file's rules", 0, FILE_GENERIC_READ);

  ASSERT_FALSE(staging::Exists(staging::kLogFile));
  {
    removal::ErrorLog log;
    log.Add("Could not delete file C:\\a.dat due to a sharing violation.");
  }
  EXPECT_THAT(LogFileLines(), ElementsAre("Could not delete file C:\\a.dat due to a sharing violation."));
  const toolkit::UniqueFile file = OpenForRules(staging::kLogFile);
  ASSERT_TRUE(file);
  if (links::UnderWine()) {
    ExpectNoOneElseMayChange(file.get(), staging::kLogFile);
    ExpectNobodyElseLetIn(file.get(), staging::kLogFile);
  } else {
    ExpectPrivate(file.get(), SE_FILE_OBJECT, staging::kLogFile, 0, FILE_GENERIC_READ);
  }
}

TEST_F(CopyFolderTest, AFreshPrivateFolderHoldsTheCopyUntilLetGo) {
  const std::string base = root + "temp";
  staging::MakeFolder(base);
  std::string folder;
  std::string copyPath;
  {
    handover::PrivateCopy copy;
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
    const toolkit::UniqueFile writer(CreateFileA(copyPath.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
  }
  // Let go, everything stays for the restart, and the same rename goes through.
  EXPECT_EQ(staging::ReadFile(copyPath), "MZ the program's bytes");
  EXPECT_TRUE(MoveFileA(folder.c_str(), (folder + "-later").c_str()));
}

TEST_F(CopyFolderTest, EveryRunMakesAFolderOfItsOwnBesideEarlierOnes) {
  const std::string base = root + "temp";
  staging::MakeFolder(base + "\\tmp-0123456789abcdef");  // an earlier run's
  handover::PrivateCopy first;
  handover::PrivateCopy second;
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
  handover::PrivateCopy copy;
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
  { ASSERT_TRUE(handover::PrivateCopy().MakeFolder(base)); }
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
  handover::PrivateCopy copy;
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
    handover::PrivateCopy copy;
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
