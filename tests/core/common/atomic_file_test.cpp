#include "common/atomic_file.hpp"

#include "support/file_text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("qv-atomic-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()));
  }

  fs::path directory_;
};

TEST_F(AtomicFileTest, ReplacesContentAndKeepsExistingMode) {
  const fs::path file = directory_ / "settings.ini";
  ASSERT_TRUE(write_file_atomically(file, std::string_view("first"), 0640));
  EXPECT_EQ(mode_of(file), 0640u);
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
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, CreateOutcome::already_exists);
  EXPECT_EQ(testing::read_file_text(file), "one");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, FailedWriteReportsTheOsErrorAndLeavesNothing) {
  auto result = write_file_atomically(directory_ / "missing" / "x.json", std::string_view("{}"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace qv
