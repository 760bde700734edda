/*
 * Exercises, in a real temporary folder, file writes that either take full effect or leave the
 * target as it was. The tests cover replacement, creation that refuses an existing name, links,
 * permissions, name lengths and the temporaries left when a writer is killed. Such temporaries
 * have a recognisable name, and a lock held on one marks its writer as still at work. The
 * clean-up, run by a write or called directly, goes by both.
 */
#include "common/atomic_file.hpp"

#include "support/file_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own. Process id and test name are both part of the path,
// so test programs running side by side do not share one.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("qv-atomic-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by an earlier aborted run is cleared
    // before use.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static mode_t mode_of(const fs::path& path) {
    // The struct starts zeroed, so a failed stat yields mode 0, which matches none of the modes
    // expected here. stat follows links and therefore reports the mode of the target.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    return info.st_mode & 07777;
  }
  // Counts direct entries of the folder, with links and subfolders counted as one each; a
  // forgotten temporary therefore shows up as one too many.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()));
  }

  fs::path directory_;
};

TEST_F(AtomicFileTest, ReplacesContentAndKeepsExistingMode) {
  const fs::path file = directory_ / "settings.ini";
  ASSERT_TRUE(write_file_atomically(file, std::string_view("first"), 0640));
  EXPECT_EQ(mode_of(file), 0640u);
  // No mode is passed this time, so the 0640 of the file being replaced has to carry over to its
  // successor.
  ASSERT_TRUE(write_file_atomically(file, std::string_view("second")));
  EXPECT_EQ(testing::read_file_text(file), "second");
  EXPECT_EQ(mode_of(file), 0640u);
  EXPECT_EQ(entries(), 1u) << "no temporary file may be left behind";
}

TEST_F(AtomicFileTest, CreateNeverReplacesAnExistingFile) {
  const fs::path file = directory_ / "a.wallet";
  auto first = create_file_atomically(file, std::string_view("one"), 0600);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, CreateOutcome::created);
  EXPECT_EQ(mode_of(file), 0600u);
  auto second = create_file_atomically(file, std::string_view("two"), 0600);
  // Finding the name taken is a successful result with its own outcome, not an error, so callers
  // have to look at the value as well.
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, CreateOutcome::already_exists);
  EXPECT_EQ(testing::read_file_text(file), "one");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, FailedWriteReportsTheOsErrorAndLeavesNothing) {
  auto result = write_file_atomically(directory_ / "missing" / "x.json", std::string_view("{}"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  // The missing parent folder must not be created on the way to the failure.
  EXPECT_EQ(entries(), 0u);
}

// Temporaries in `folder` (by the published pattern).
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (is_temporary_file_name(name)) names.push_back(name);
  }
  return names;
}

TEST_F(AtomicFileTest, ModesAreExactWhenAskedAndNarrowedByTheUmaskOtherwise) {
  // The umask belongs to the whole process, so the old value is kept and put back for the tests
  // that follow.
  const mode_t saved = ::umask(027);
  ASSERT_TRUE(write_file_atomically(directory_ / "new.txt", std::string_view("x")));
  // A new file without an asked mode gets what the umask leaves of 0666: with 027 that is 0640.
  EXPECT_EQ(mode_of(directory_ / "new.txt"), 0640u);
  // An asked mode holds even where the umask would narrow it.
  ASSERT_TRUE(write_file_atomically(directory_ / "asked.txt", std::string_view("x"), 0664));
  EXPECT_EQ(mode_of(directory_ / "asked.txt"), 0664u);
  ::umask(saved);
}

// Other threads create files while atomic writes run; none may ever see a wider umask.
TEST_F(AtomicFileTest, WritesNeverWidenTheModesOfFilesOtherThreadsCreate) {
  // With umask 022 a file opened with 0666 gets 0644 and a folder made with 0777 gets 0755. A
  // write bit for group or others can then only mean that the umask was changed for a moment by a
  // writer.
  const mode_t saved = ::umask(022);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      const fs::path file = directory_ / ("written-" + std::to_string(w));
      while (!stop) ASSERT_TRUE(write_file_atomically(file, std::string_view("data")));
    });
  }
  // Holds the last offending mode seen, not the largest; 0 means that none was seen.
  std::atomic<int> widest{0};
  std::vector<std::thread> creators;
  for (int c = 0; c < 4; ++c) {
    creators.emplace_back([&, c] {
      const fs::path created_file = directory_ / ("created-" + std::to_string(c));
      const fs::path created_folder = directory_ / ("folder-" + std::to_string(c));
      for (int i = 0; i < 2500; ++i) {
        // O_EXCL makes sure that this call creates the file, so the mode read back was shaped by
        // the umask of this moment. Each thread has its own names and removes them every round, so
        // the threads do not collide.
        const int fd = ::open(created_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ::fstat(fd, &info);
        ::close(fd);
        ::unlink(created_file.c_str());
        if ((info.st_mode & 0022) != 0) widest = static_cast<int>(info.st_mode & 07777);
        // Folders are tried as well, since mkdir applies the same process-wide umask.
        ASSERT_EQ(::mkdir(created_folder.c_str(), 0777), 0);
        ::stat(created_folder.c_str(), &info);
        ::rmdir(created_folder.c_str());
        if ((info.st_mode & 0022) != 0) widest = static_cast<int>(info.st_mode & 07777);
      }
    });
  }
  // The creators are joined before the writers are told to stop, so atomic writes go on for as
  // long as modes are being sampled.
  for (auto& creator : creators) creator.join();
  stop = true;
  for (auto& writer : writers) writer.join();
  ::umask(saved);
  EXPECT_EQ(widest, 0) << "a file or folder was created with mode " << std::oct << widest;
}

// Each case: how the saved name leads to the real file, relative to the test folder.
struct LinkCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
  std::string saved;                                        // the name written through
  std::string real;                                         // the file that must get the bytes
  bool real_exists;
};

TEST_F(AtomicFileTest, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  // A leading "@" stands for the test folder, whose absolute path is known only at run time.
  // Relative targets start from the folder of the link, so "../b/real.ini" inside "a" means
  // "b/real.ini".
  const std::vector<LinkCase> cases = {
      {"absolute", {{"a/settings.ini", "@/b/real.ini"}}, "a/settings.ini", "b/real.ini", true},
      {"relative", {{"a/settings.ini", "../b/real.ini"}}, "a/settings.ini", "b/real.ini", true},
      {"chain", {{"a/settings.ini", "mid.ini"}, {"a/mid.ini", "../b/real.ini"}}, "a/settings.ini", "b/real.ini", true},
      {"dangling", {{"a/settings.ini", "../b/new.ini"}}, "a/settings.ini", "b/new.ini", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both folders are rebuilt for every case, because links and files of the previous one use the
    // same names.
    fs::remove_all(directory_ / "a");
    fs::remove_all(directory_ / "b");
    fs::create_directories(directory_ / "a");
    fs::create_directories(directory_ / "b");
    // In the dangling case the target stays absent, so the write has to create it at the place the
    // link names.
    if (c.real_exists) testing::write_file_text(directory_ / c.real, "old");
    for (const auto& [name, target] : c.links) {
      const std::string resolved = target[0] == '@' ? (directory_.string() + target.substr(1)) : target;
      fs::create_symlink(resolved, directory_ / name);
    }
    ASSERT_TRUE(write_file_atomically(directory_ / c.saved, std::string_view("new"), 0600));
    // Renaming a temporary straight onto the saved name would put a regular file where the link
    // was; the replacement must happen at the end of the chain.
    EXPECT_TRUE(fs::is_symlink(directory_ / c.saved));
    EXPECT_EQ(testing::read_file_text(directory_ / c.real), "new");
    EXPECT_EQ(mode_of(directory_ / c.real), 0600u);
    // Neither the folder of the link nor that of the target may keep a temporary.
    EXPECT_TRUE(temporaries_in(directory_ / "a").empty());
    EXPECT_TRUE(temporaries_in(directory_ / "b").empty());
  }
}

TEST_F(AtomicFileTest, ALinkLoopFailsWithTheOsText) {
  // Each link names the other, so following them never reaches a file. The write has to report
  // this instead of replacing one of the links.
  fs::create_symlink("two", directory_ / "one");
  fs::create_symlink("one", directory_ / "two");
  auto result = write_file_atomically(directory_ / "one", std::string_view("x"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Too many levels of symbolic links (os error 40)");
}

TEST_F(AtomicFileTest, CreateTreatsALinkAsAnExistingName) {
  fs::create_symlink("elsewhere", directory_ / "a.wallet");
  auto created = create_file_atomically(directory_ / "a.wallet", std::string_view("x"), 0600);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, CreateOutcome::already_exists);
  // The link dangles, yet its name counts as taken. Had the creation followed it, "elsewhere"
  // would now exist.
  EXPECT_FALSE(fs::exists(directory_ / "elsewhere"));
}

TEST_F(AtomicFileTest, TemporaryNamesAreShortAndRecognised) {
  // Linux file systems commonly allow 255 bytes for a name; ".wallet" takes 7 of them, which
  // leaves 248 for the rest.
  const std::string long_name(255 - 7, 'w');
  const std::string prefix = temporary_file_name_prefix(long_name + ".wallet");
  // The length does not grow with the target's name: ".qvtmp-" has 7 characters, the digest 16 and
  // the closing dash 1. Six more characters complete a temporary's name at 30.
  EXPECT_EQ(prefix.size(), 24u);
  EXPECT_NE(prefix, temporary_file_name_prefix("other.wallet"));
  // Apart from the two valid names, the entries mostly break one part of the pattern at a time:
  // digest case, suffix length, separator, suffix alphabet or leading dot.
  const struct {
    std::string name;
    bool temporary;
  } names[] = {
      {prefix + "aZ09xy", true},
      {".qvtmp-0123456789abcdef-ABCDEF", true},
      {".qvtmp-0123456789ABCDEF-ABCDEF", false},  // the digest is lower-case hex
      {".qvtmp-0123456789abcdef-ABCDE", false},
      {".qvtmp-0123456789abcdef-ABCDEFG", false},
      {".qvtmp-0123456789abcdef_ABCDEF", false},
      {".qvtmp-0123456789abcdef-ABC.EF", false},
      {"qvtmp-0123456789abcdef-ABCDEF1", false},
      {"settings.ini", false},
      {"", false},
  };
  for (const auto& n : names) EXPECT_EQ(is_temporary_file_name(n.name), n.temporary) << n.name;
}

TEST_F(AtomicFileTest, TargetsAsLongAsTheSystemAllowsAreWritten) {
  const std::string name(255 - 7, 'w');
  // This name is already 255 bytes long, so a temporary named by adding to it could not be
  // created. The short fixed-length names avoid that.
  ASSERT_TRUE(write_file_atomically(directory_ / (name + ".wallet"), std::string_view("one"), 0600));
  auto created = create_file_atomically(directory_ / (std::string(255 - 7, 'v') + ".wallet"), std::string_view("two"), 0600);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, CreateOutcome::created);
  EXPECT_EQ(entries(), 2u);
  // One character more makes 256 bytes, so here the target's own name is what the system refuses.
  auto too_long = write_file_atomically(directory_ / (name + "x.wallet"), std::string_view("x"));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "File name too long (os error 36)");
}

TEST_F(AtomicFileTest, StaleTemporariesInTheFolderAreRemovedAndNothingElse) {
  // The endings added to this prefix below all have six letters, so each name fits the pattern.
  // What stays must therefore be kept for its lock, its kind or its owner, not for its name.
  const std::string prefix = temporary_file_name_prefix("settings.ini");
  const fs::path outside = directory_ / "outside";
  fs::create_directories(outside);
  testing::write_file_text(outside / "kept.txt", "kept");
  testing::write_file_text(directory_ / (prefix + "stale1"), "half");
  testing::write_file_text(directory_ / (prefix + "stale2"), "half");
  const fs::path other_target = directory_ / (temporary_file_name_prefix("other.ini") + "stale3");
  testing::write_file_text(other_target, "half");
  const fs::path locked = directory_ / (prefix + "locked");  // a writer still at work
  testing::write_file_text(locked, "busy");
  // flock needs no write access, so a read-only descriptor is enough to play the live writer.
  const int held = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The lock belongs to this open of the file. A clean-up in the same process that opens the file
  // again still conflicts with it, so one process can play both sides.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const fs::path link = directory_ / (prefix + "linked");
  fs::create_symlink(outside / "kept.txt", link);
  const fs::path folder = directory_ / (prefix + "folder");
  fs::create_directories(folder);
  const fs::path foreign = directory_ / (prefix + "others");
  testing::write_file_text(foreign, "theirs");
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);

  // This single write has to trigger the clean-up; no direct call is made in this test.
  ASSERT_TRUE(write_file_atomically(directory_ / "settings.ini", std::string_view("[S]\n")));
  ::close(held);

  EXPECT_FALSE(fs::exists(directory_ / (prefix + "stale1")));
  EXPECT_FALSE(fs::exists(directory_ / (prefix + "stale2")));
  EXPECT_FALSE(fs::exists(other_target)) << "a stale temporary of another target goes too";
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::is_symlink(link));
  // The link itself stays, and the file it points to must not be touched through it either.
  EXPECT_EQ(testing::read_file_text(outside / "kept.txt"), "kept");
  EXPECT_TRUE(fs::is_directory(folder));
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::exists(foreign)) << "a file of another user stays";
  }
}

// Writers that never come back for their file (new names each time: history records, saved
// transactions) leave temporaries that the next write of any file in the folder, or the
// clean-up of a listing, removes; a temporary that a live writer holds stays, whether the
// writer is this process or another one.
TEST_F(AtomicFileTest, LeftoversOfOtherTargetsGoWhileLiveWritersKeepTheirs) {
  const fs::path stale = directory_ / (temporary_file_name_prefix("00000001.json") + "dead01");
  testing::write_file_text(stale, "half a record");
  const fs::path here = directory_ / (temporary_file_name_prefix("00000002.json") + "here01");
  testing::write_file_text(here, "busy");
  const int held = ::open(here.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const fs::path there = directory_ / (temporary_file_name_prefix("00000003.json") + "there1");
  testing::write_file_text(there, "busy");
  // The pipe lets the child report that it holds its lock; without it the clean-up could run first
  // and rightly remove the file.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  // After a fork both processes share the lock behind the copied descriptor. If the child kept its
  // copy open, closing it in the parent later would not free the lock, and that file would never
  // become stale.
  if (other == 0) {  // another process at work on its temporary until it is killed
    ::close(held);     // the copy of this process's lock stays with this process
    const int fd = ::open(there.c_str(), O_RDONLY | O_CLOEXEC);
    // _exit ends the child at once, without running the exit handlers and buffered output it
    // inherited from the test program.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char byte = 0;
  // Blocks until the child's byte arrives, which is sent only after its lock is taken.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  remove_stale_temporaries(directory_);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(here));
  EXPECT_TRUE(fs::exists(there));

  // Once the writers are gone their files are stale too: here by the next write of another
  // target, there by the next clean-up.
  ::close(held);
  ASSERT_TRUE(write_file_atomically(directory_ / "index.json", std::string_view("{}")));
  EXPECT_FALSE(fs::exists(here));
  ::kill(other, SIGKILL);
  // Waiting is more than tidying up: once waitpid returns, the child has ended and its lock is
  // gone, so the next clean-up cannot meet it still held.
  int status = 0;
  ::waitpid(other, &status, 0);
  remove_stale_temporaries(directory_);
  EXPECT_FALSE(fs::exists(there));
  // The one entry left is index.json.
  EXPECT_EQ(entries(), 1u);
  remove_stale_temporaries(directory_ / "missing");  // nothing to do, nothing fails
}

// The clean-up at a start walks the data folders to a depth: it removes the writer's leftovers
// in them, and nothing else (a look-alike name, a folder or a link with a temporary's name),
// and never enters a link to a folder.
TEST_F(AtomicFileTest, ACleanUpToADepthRemovesOnlyLeftoversAndEntersNoLink) {
  const std::string leftover = temporary_file_name_prefix("record.json") + "dead01";
  // This folder lies beside the test folder, not in it, so TearDown does not reach it and the test
  // removes it itself at the end.
  const fs::path outside = directory_.string() + "-outside";
  fs::create_directories(outside);
  testing::write_file_text(outside / leftover, "half");
  // One leftover at each level that depth 2 covers: the folder itself, "store" and "store/entry".
  // The first kept file lies one level further down.
  const std::vector<fs::path> gone{directory_ / leftover, directory_ / "store" / leftover,
                                   directory_ / "store" / "entry" / leftover};
  const std::vector<fs::path> kept{
      directory_ / "store" / "entry" / "deeper" / leftover,                            // below the depth
      directory_ / "store" / (".qvtmp-" + std::string(16, 'A') + "-dead01"),           // upper-case digest
      directory_ / "store" / (temporary_file_name_prefix("record.json") + "dead0"),    // one letter short
      directory_ / "store" / (temporary_file_name_prefix("record.json") + "dead01.json"),
      directory_ / "store" / "entry" / "record.json",
  };
  fs::create_directories(directory_ / "store" / "entry" / "deeper");
  for (const fs::path& file : gone) testing::write_file_text(file, "half");
  for (const fs::path& file : kept) testing::write_file_text(file, "kept");
  const fs::path linked_folder = directory_ / "store" / "linked";
  // The linked folder sits at the same level as "entry", so depth alone would let the walk in;
  // only its being a link keeps the leftover behind it.
  fs::create_directory_symlink(outside, linked_folder);
  const fs::path linked_file = directory_ / "store" / (temporary_file_name_prefix("a") + "link01");
  fs::create_symlink(outside / leftover, linked_file);
  const fs::path named_folder = directory_ / (temporary_file_name_prefix("b") + "fold01");
  fs::create_directories(named_folder);

  remove_stale_temporaries(directory_, 2);
  // symlink_status looks at the name itself without following it, so even a dangling link there
  // would count as still present.
  for (const fs::path& file : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
  for (const fs::path& file : kept) EXPECT_EQ(testing::read_file_text(file), "kept") << file;
  EXPECT_TRUE(fs::is_symlink(linked_folder));
  EXPECT_TRUE(fs::is_symlink(linked_file));
  EXPECT_TRUE(fs::is_directory(named_folder));
  EXPECT_TRUE(fs::exists(outside / leftover)) << "the clean-up went through a link";
  fs::remove_all(outside);
}

// A writer killed at any moment leaves the old or the new file, never a mix; the next write
// clears what the killed one left.
TEST_F(AtomicFileTest, KillingAWriterLeavesTheOldOrTheNewFile) {
  const fs::path file = directory_ / "wallet.wallet";
  // Each content is 256 KiB of a single letter, so a cut or mixed file differs from both, and a
  // write lasts long enough for a kill to land inside it.
  const std::string first(256 * 1024, 'a');
  const std::string second(256 * 1024, 'b');
  ASSERT_TRUE(write_file_atomically(file, std::string_view(first), 0600));
  // The fixed seed repeats the same delays on every run, though where each kill lands still
  // depends on scheduling.
  std::mt19937 random(12345);
  bool left_a_temporary = false;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        // Even turns write the second text and odd ones the first, so the content keeps changing.
        // A failed write ends the child with a normal exit, which the signal check in the parent
        // then reports.
        if (!write_file_atomically(file, std::string_view(i % 2 == 0 ? second : first), 0600)) ::_exit(1);
      }
    }
    // Delays run from 0 to 19999 microseconds, so kills can fall before the first write as well as
    // during later ones.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
    const std::string content = testing::read_file_text(file);
    ASSERT_TRUE(content == first || content == second) << "round " << round << ": " << content.size() << " bytes";
    EXPECT_EQ(mode_of(file), 0600u);
    // A temporary left by a kill is allowed at this point; it is only noted, as a sign that a
    // write was interrupted.
    if (!temporaries_in(directory_).empty()) left_a_temporary = true;
  }
  // A write that runs to its end must replace the content and also clear whatever the killed
  // children left in the folder.
  ASSERT_TRUE(write_file_atomically(file, std::string_view("last"), 0600));
  EXPECT_EQ(testing::read_file_text(file), "last");
  EXPECT_EQ(entries(), 1u) << "the next write removes what killed writers left";
  // Not an assertion of the helper: a sign that the kills landed inside writes.
  if (!left_a_temporary) std::cout << "note: no kill landed while a temporary existed\n";
}

}  // namespace
}  // namespace qv
