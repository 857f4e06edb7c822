// Writes below the launcher's folders never pass a symbolic link: real folders and links in a
// scratch folder, with a neighbour folder outside the write root that must never change.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/platform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file yields an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) {
  // Parent folders come first, then the text replaces any existing content.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every name below `folder` (links not followed) with the content of each file or the target of
// each link.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // The recursive iterator does not enter folder links by default, so a link is recorded only by
  // its target text. Names are relative with forward slashes, so two snapshots compare equal
  // whatever dir_ is.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_symlink())
      out[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      out[name] = Read(entry.path());
    else
      out[name] = "(folder)";
  }
  return out;
}

class WriteConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests in separate folders.
    dir_ = fs::temp_directory_path() /
           ("confine_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    root_ = dir_ / "root";
    outside_ = dir_ / "outside";
    // Every test of this fixture starts with secret.txt and dir/inner.txt outside the root and
    // real/file.txt inside it.
    Write(outside_ / "secret.txt", "secret");
    Write(outside_ / "dir/inner.txt", "inner");
    Write(root_ / "real/file.txt", "inside");
    std::string root = root_.string();
    // The roots come from a callback; the root path is captured by value into it.
    SetWriteRoots([root] { return std::vector<std::string>{root}; });
    // The outside folder is snapshotted only after all set-up writes, so TearDown catches any
    // change a test makes there, even when the write call reported a refusal.
    outside_before_ = Snapshot(outside_);
  }
  void TearDown() override {
    // Roots are cleared before the outside folder is compared, and secret.txt must still be a
    // regular file, not replaced by a link.
    SetWriteRoots(nullptr);
    EXPECT_EQ(Snapshot(outside_), outside_before_) << "something outside the root changed";
    EXPECT_TRUE(fs::is_regular_file(dir_ / "outside/secret.txt"));
    fs::remove_all(dir_);
  }
  // A link below the root; "OUT" at the start of the target stands for the outside folder.
  void Link(const std::string& name, std::string target) {
    // rfind at position 0 is a prefix test: "OUT/dir" becomes the outside folder followed by
    // "/dir". Any other target is kept as written and resolves from the link's folder, so "real"
    // from root/alias means root/real.
    if (target.rfind("OUT", 0) == 0) target = outside_.string() + target.substr(3);
    // Links such as "real/deeper" or "save/dltrace.log" sit in folders that may not exist yet.
    fs::create_directories((root_ / name).parent_path());
    fs::create_symlink(target, root_ / name);
  }
  std::string In(const std::string& name) const { return (root_ / name).string(); }

  fs::path dir_, root_, outside_;
  std::map<std::string, std::string> outside_before_;
};

// Writes a small file through the platform; the error code in *error.
bool CreateWithText(const std::string& path, const std::string& text, int* error) {
  File file;
  // Write runs only if Create succeeded; *error holds the code of the step that failed.
  return file.Create(path, error) && file.Write(text.data(), text.size(), error);
}

// One parameterized case: the link is made below the root before the write runs, and a refused
// write must also report a link-refusal code rather than any other error.
struct LinkCase {
  const char* name;
  const char* link;    // below the root
  const char* target;  // "OUT..." is outside the root; anything else is relative to the link
  // The write under test, with the root folder's path; true when it reported success.
  std::function<bool(const std::string& root, int* error)> write;
  bool succeeds;
  // What must hold below the root afterwards (null: nothing more).
  std::function<void(const fs::path& root)> check;
};

// gtest prints a case by its name instead of its raw bytes.
void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

class LinkCaseTest : public WriteConfinementTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkCaseTest, WritesStayBelowTheRoot) {
  const LinkCase& c = GetParam();
  Link(c.link, c.target);
  int error = 0;
  bool done = c.write(root_.string(), &error);
  EXPECT_EQ(done, c.succeeds);
  if (!c.succeeds) {
    EXPECT_TRUE(IsLinkRefusal(error)) << "error " << error << ": " << FileErrorText(error);
  }
  if (c.check) c.check(root_);
}

// Refused: any folder link on the way below the root, even one pointing inside, and a final link
// for create, open, append or a dangling target. Allowed: a rename over a final link, removing a
// final link, and tree removal, which takes links without entering them.
const LinkCase kLinkCases[] = {
    {"FileCreatedThroughAFolderLinkOutside", "data", "OUT/dir",
     [](const std::string& root, int* error) {
       return CreateWithText(root + "/data/new.txt", "x", error);
     },
     false, nullptr},
    {"FileOpenedThroughANestedFolderLink", "real/deeper", "OUT",
     [](const std::string& root, int* error) {
       File file;
       return file.OpenReadWrite(root + "/real/deeper/dir/inner.txt", error);
     },
     false, nullptr},
    {"FoldersCreatedThroughAFolderLinkOutside", "data", "OUT/dir",
     [](const std::string& root, int* error) { return CreateFolders(root + "/data/a/b", error); },
     false, nullptr},
    {"RenameIntoAFolderLinkOutside", "data", "OUT/dir",
     [](const std::string& root, int* error) {
       // The temporary file is created at root level, where no link lies, so only the rename into
       // data is refused.
       return CreateWithText(root + "/new.bin", "x", error) &&
              RenameFile(root + "/new.bin", root + "/data/inner.txt", error);
     },
     false, nullptr},
    {"RemoveThroughAFolderLinkOutside", "data", "OUT/dir",
     [](const std::string& root, int* error) {
       return RemoveFile(root + "/data/inner.txt", error);
     },
     false, nullptr},
    {"FolderLinkPointingInsideIsRefusedToo", "alias", "real",
     [](const std::string& root, int* error) {
       // Pointing inside does not help, since the path still passes a link; the check shows
       // nothing appeared in real.
       return CreateWithText(root + "/alias/new.txt", "x", error);
     },
     false, [](const fs::path& root) { EXPECT_FALSE(fs::exists(root / "real/new.txt")); }},
    {"FinalLinkIsNotWrittenThrough", "version_map.txt", "OUT/secret.txt",
     [](const std::string& root, int* error) {
       return CreateWithText(root + "/version_map.txt", "map", error);
     },
     false, nullptr},
    {"FinalLinkIsNotOpenedForWriting", "save/dltrace.log", "OUT/secret.txt",
     [](const std::string& root, int* error) {
       File file;
       return file.OpenAppend(root + "/save/dltrace.log", error);
     },
     false, nullptr},
    {"DanglingFinalLinkCreatesNothing", "doc.txt", "OUT/missing.txt",
     [](const std::string& root, int* error) {
       File file;
       // The target does not exist; opening must not create it through the link, and the outside
       // snapshot would show it if it did.
       return file.OpenReadWrite(root + "/doc.txt", error);
     },
     false, nullptr},
    {"DanglingFolderLinkCreatesNothing", "update", "OUT/missing",
     [](const std::string& root, int* error) { return CreateFolders(root + "/update/a", error); },
     false, nullptr},
    {"FinalLinkIsReplacedByARename", "version_map.txt", "OUT/secret.txt",
     [](const std::string& root, int* error) {
       // The rename replaces the link itself: version_map.txt becomes a regular file with the new
       // text, while secret.txt keeps "secret".
       return CreateWithText(root + "/map.tmp", "new map", error) &&
              RenameFile(root + "/map.tmp", root + "/version_map.txt", error);
     },
     true,
     [](const fs::path& root) {
       EXPECT_FALSE(fs::is_symlink(root / "version_map.txt"));
       EXPECT_EQ(Read(root / "version_map.txt"), "new map");
     }},
    {"RemovingAFinalLinkRemovesOnlyTheLink", "KELP.exe", "OUT/secret.txt",
     [](const std::string& root, int* error) { return RemoveFile(root + "/KELP.exe", error); },
     true, [](const fs::path& root) { EXPECT_FALSE(fs::is_symlink(root / "KELP.exe")); }},
    {"TreeRemovalRemovesLinksNotTheirTargets", "real/out", "OUT/dir",
     [](const std::string& root, int*) { return RemoveTree(root + "/real"); }, true,
     [](const fs::path& root) { EXPECT_FALSE(fs::exists(root / "real")); }},
    {"TreeRemovalThroughAFolderLinkIsRefused", "data", "OUT",
     [](const std::string& root, int* error) { return RemoveTree(root + "/data/dir", error); },
     false, nullptr},
};

// Each instantiated test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Links, LinkCaseTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteConfinementTest, PlainWritesBelowTheRootWork) {
  int error = 0;
  ASSERT_TRUE(CreateFolders(In("a/b/c"), &error)) << FileErrorText(error);
  ASSERT_TRUE(CreateWithText(In("a/b/c/one.txt"), "one", &error)) << FileErrorText(error);
  {
    File file;
    ASSERT_TRUE(file.OpenReadWrite(In("a/b/c/one.txt"), &error));
    // Writing "!" at offset 3 lands just after "one", and the append adds "?", giving "one!?".
    ASSERT_TRUE(file.WriteAt(3, "!", 1, &error));
  }
  {
    File file;
    ASSERT_TRUE(file.OpenAppend(In("a/b/c/one.txt"), &error));
    ASSERT_TRUE(file.Write("?", 1, &error));
  }
  EXPECT_EQ(Read(root_ / "a/b/c/one.txt"), "one!?");
  ASSERT_TRUE(RenameFile(In("a/b/c/one.txt"), In("real/one.txt"), &error));
  EXPECT_EQ(Read(root_ / "real/one.txt"), "one!?");
  // The stdio stream is opened under the same write rules; the caller closes it.
  std::FILE* stream = CreateFileStream(In("a/stream.bin"), &error);
  ASSERT_NE(stream, nullptr) << FileErrorText(error);
  std::fputs("streamed", stream);
  std::fclose(stream);
  EXPECT_EQ(Read(root_ / "a/stream.bin"), "streamed");
  EXPECT_TRUE(RemoveFile(In("real/one.txt"), &error));
  // A missing file or missing folders count as already removed, but a folder is not a file;
  // RemoveTree likewise succeeds on a missing tree.
  EXPECT_TRUE(RemoveFile(In("real/one.txt"), &error)) << "a missing file is already removed";
  EXPECT_TRUE(RemoveFile(In("no/such/folder/x"), &error));
  EXPECT_FALSE(RemoveFile(In("a/b"), &error)) << "a folder is not a file";
  EXPECT_TRUE(RemoveTree(In("a")));
  EXPECT_FALSE(fs::exists(root_ / "a"));
  EXPECT_TRUE(RemoveTree(In("a"))) << "a missing tree is already removed";
}

TEST_F(WriteConfinementTest, RelativePathsAreResolvedAgainstTheCurrentFolder) {
  Link("data", "OUT/dir");
  fs::path here = fs::current_path();
  // The current folder is process-wide; it is restored before any check runs.
  fs::current_path(root_);
  int error = 0;
  // "data/new.txt" resolves to root/data, which is a link, so it is refused; "./real/../real"
  // stays on real folders below the root.
  bool refused = !CreateWithText("data/new.txt", "x", &error) && IsLinkRefusal(error);
  bool plain = CreateWithText("./real/../real/new.txt", "x", &error);
  fs::current_path(here);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(plain) << FileErrorText(error);
  EXPECT_EQ(Read(root_ / "real/new.txt"), "x");
}

TEST_F(WriteConfinementTest, TheDeepestRootDecidesAndARootItselfIsTakenAsConfigured) {
  // The game folder inside the launcher folder is itself a link the player made: it is the
  // configured folder, so writes go below it; a link below it is still refused.
  fs::create_directories(dir_ / "elsewhere/game");
  // The game root is itself a link into elsewhere. As a configured root it is followed, so the
  // writes land in elsewhere/game.
  fs::create_symlink(dir_ / "elsewhere/game", root_ / "game");
  Write(dir_ / "elsewhere/outside_of_game.txt", "keep");
  std::string root = root_.string();
  std::string game = In("game");
  SetWriteRoots([root, game] { return std::vector<std::string>{root, game}; });
  int error = 0;
  EXPECT_TRUE(CreateFolders(game + "/KELP_Data", &error)) << FileErrorText(error);
  EXPECT_TRUE(CreateWithText(game + "/KELP_Data/a.bin", "a", &error)) << FileErrorText(error);
  EXPECT_EQ(Read(dir_ / "elsewhere/game/KELP_Data/a.bin"), "a");
  // "up" inside the game folder points back to elsewhere, so the game/up path would reach a file
  // outside the game root; it is refused and the file keeps "keep".
  fs::create_symlink(dir_ / "elsewhere", dir_ / "elsewhere/game/up");
  EXPECT_FALSE(CreateWithText(game + "/up/outside_of_game.txt", "changed", &error));
  EXPECT_TRUE(IsLinkRefusal(error));
  EXPECT_EQ(Read(dir_ / "elsewhere/outside_of_game.txt"), "keep");
}

TEST_F(WriteConfinementTest, OutsideEveryRootOnlyTheFinalNameIsNeverFollowed) {
  // With no roots, root/final still may not be written through, since it links to secret.txt; the
  // folder link "via" is followed.
  SetWriteRoots(nullptr);
  fs::create_symlink(outside_ / "secret.txt", root_ / "final");
  int error = 0;
  EXPECT_FALSE(CreateWithText(In("final"), "changed", &error));
  EXPECT_TRUE(IsLinkRefusal(error));
  // A folder link on the way is the caller's own choice there.
  fs::create_symlink(dir_ / "root/real", dir_ / "via");
  EXPECT_TRUE(CreateWithText((dir_ / "via/through.txt").string(), "ok", &error));
  EXPECT_EQ(Read(root_ / "real/through.txt"), "ok");
}

TEST_F(WriteConfinementTest, ALockFileIsHeldUntilReleasedAndNeverThroughALink) {
  std::unique_ptr<NamedLock> first, second;
  EXPECT_EQ(LockFile(In("launcher.lock"), &first), LockResult::kTaken);
  // The second attempt reports kHeldElsewhere even within the same process; resetting first
  // releases the lock for second.
  EXPECT_EQ(LockFile(In("launcher.lock"), &second), LockResult::kHeldElsewhere);
  first.reset();
  EXPECT_EQ(LockFile(In("launcher.lock"), &second), LockResult::kTaken);
  Link("linked.lock", "OUT/secret.txt");
  std::unique_ptr<NamedLock> linked;
  // A lock file that is a link fails outright and leaves the pointer null.
  EXPECT_EQ(LockFile(In("linked.lock"), &linked), LockResult::kFailed);
  EXPECT_EQ(linked, nullptr);
}

TEST_F(WriteConfinementTest, AWaitingLockIsTakenOnceItsHolderLetsGo) {
  std::unique_ptr<NamedLock> holder, waiter;
  ASSERT_EQ(LockFile(In("launcher.lock"), &holder), LockResult::kTaken);
  // Held for the whole wait: the answer comes when the wait is over.
  EXPECT_EQ(LockFileWaiting(In("launcher.lock"), &waiter, 50), LockResult::kHeldElsewhere);
  EXPECT_EQ(waiter, nullptr);
  // Let go while the other waits.
  std::thread release([&holder] { holder.reset(); });
  EXPECT_EQ(LockFileWaiting(In("launcher.lock"), &waiter, 60000), LockResult::kTaken);
  release.join();
  EXPECT_NE(waiter, nullptr);
}

TEST(AbsolutePathTest, Table) {
  struct Case {
    const char* path;
    bool absolute;
  };
  // Only a leading slash makes a path absolute: "//server" counts, while "~/home" is not expanded
  // and an empty path is relative.
  const Case cases[] = {{"/", true},           {"/tmp/x", true}, {"//server", true},
                        {"", false},           {".", false},     {"save/x", false},
                        {"./launcher", false}, {"../up", false}, {"~/home", false}};
  for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace platform
