// A co-signing rewrite killed at any moment leaves the offer as it was or complete: the other
// party's file is never half-written or gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/atomic_file.hpp"
#include "core/saved_transactions/valid_documents.hpp"
#include "support/file_text.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(CoSignRewrite, AKilledRewriteLeavesTheOldOrTheNewFile) {
  testing::TemporaryFolder folder{"qv-cosign-kill"};
  Json offer = valid_documents::valid_swap();
  offer["signature2"] = "";
  Json cosigned = offer;
  cosigned["signature2"] = transaction_fixtures::kOtherSignature;
  // Padding that makes each write take long enough to be cut in the middle.
  cosigned["note"] = std::string(2 * 1024 * 1024, 'n');
  const fs::path path = folder / "offer.json";
  const std::string old_text = unbroadcast_file_text(offer).value();
  const std::string new_text = unbroadcast_file_text(cosigned).value();

  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(write_file_atomically(path, old_text));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) (void)write_cosigned_transaction(path, cosigned);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 10) + 100 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string text = testing::read_file_text(path);
    ASSERT_TRUE(text == old_text || text == new_text) << "round " << round << ": " << text.size() << " bytes";
  }
  // Whatever temporaries the kills left are never taken for saved files.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "offer.json" || is_temporary_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace qv
