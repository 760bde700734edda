/*
 * Checks reading a file from disk into memory: the byte limit, an empty file, and the error text
 * for a folder, a missing path and a named pipe. Each test gets its own folder under the system's
 * temporary directory, made before its body runs and deleted with everything in it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/user_file.hpp"

namespace {

class UserFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs that overlap out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("qv-user-file-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(UserFile, ReadsRegularFilesWithinTheLimitOnly) {
  const auto file = folder_ / "data.bin";
  std::ofstream(file, std::ios::binary) << std::string(100, 'x');
  const auto bytes = qv::read_user_file(file);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), 100u);
  EXPECT_TRUE(qv::read_user_file(file, 100));
  // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99.
  EXPECT_EQ(qv::read_user_file(file, 99).error(), "File too large (os error 27)");
  std::ofstream(folder_ / "empty");
  EXPECT_TRUE(qv::read_user_file(folder_ / "empty")->empty());
}

TEST_F(UserFile, RefusesFoldersPipesAndMissingPathsWithoutWaiting) {
  EXPECT_EQ(qv::read_user_file(folder_).error(), "Is a directory (os error 21)");
  EXPECT_EQ(qv::read_user_file(folder_ / "missing").error(), "No such file or directory (os error 2)");
  // A plain blocking open of a pipe waits for a writer, and none ever comes here, so such a read
  // would hang the test.
  const auto fifo = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(qv::read_user_file(fifo).error(), "Not a regular file");
}

}  // namespace
