// Freed memory holds no secret: this binary replaces the global operator new and delete, and
// while a test watches for a text every block freed through operator delete is searched for
// it before it goes back to malloc. A secret left in a string that is freed unwiped (a parse
// given up part-way, a buffer left behind when a text grew, a temporary copy) is found here
// whatever the sanitizers or the allocator do with freed memory afterwards.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "common/wiping_json.hpp"
#include "config/settings_location.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "wallet_app/bridge_message.hpp"
#include "wallet_app/commands_wallet/wallet_commands.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace {

// The text watched for (set only while a test watches), and the freed blocks that held it.
char g_watched[256];
std::atomic<std::size_t> g_watched_size{0};
std::atomic<int> g_freed_with_secret{0};

void inspect_before_free(void* block) noexcept {
  const std::size_t size = g_watched_size.load(std::memory_order_acquire);
  if (block == nullptr || size == 0) return;
  const std::size_t usable = malloc_usable_size(block);
  if (memmem(block, usable, g_watched, size) != nullptr) g_freed_with_secret.fetch_add(1);
}

void* allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  void* block = nullptr;
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  inspect_before_free(block);
  std::free(block);
}

}  // namespace

// Every form, so that no form of the runtime's own is linked beside these.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

namespace qv {
namespace {

namespace fs = std::filesystem;

// Watches for `secret` from construction on; `freed()` counts the freed blocks that held it.
class FreedBlocks {
 public:
  explicit FreedBlocks(std::string_view secret) {
    EXPECT_LT(secret.size(), sizeof g_watched);
    std::memcpy(g_watched, secret.data(), secret.size());
    g_freed_with_secret = 0;
    g_watched_size.store(secret.size(), std::memory_order_release);
  }
  ~FreedBlocks() { g_watched_size.store(0, std::memory_order_release); }
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;
  int freed() const { return g_freed_with_secret.load(); }
};

// The scan itself finds what it must: a plain string holding the secret, freed.
TEST(FreedMemoryTest, TheScanSeesASecretFreedUnwiped) {
  const std::string secret = "a wallet key long enough for the heap";
  FreedBlocks watch(secret);
  { std::string copy = std::string(secret.data(), secret.size()); }
  EXPECT_EQ(watch.freed(), 1);
  { WipingJson held{Json(std::string(secret))}; }
  EXPECT_EQ(watch.freed(), 1);  // wiped before it went
}

// The decoded secret is written with escapes in the message, so only a decoded copy can match.
constexpr std::string_view kSecret = "secret wallet key EXAMPLE-1234567890";
constexpr std::string_view kEscaped = R"(secret wallet key \u0045XAMPLE-1234567890)";

std::string message_with(std::string text) {
  const auto at = text.find("@");
  return text.replace(at, 1, kEscaped);
}

// Every refusal of the message reader, and its success, with the key decoded before the end.
TEST(FreedMemoryTest, TheMessageReaderWipesWhatItDecodedOnEveryPath) {
  for (const char* pattern : {
           R"({"command":"load_wallet","payload":{"walletKey":"@",}})",  // trailing comma
           R"({"command":"load_wallet","payload":{"walletKey":"@")",      // cut short
           R"({"command":"load_wallet","payload":{"walletKey":"@","x":tru}})",
           R"({"command":"load_wallet","payload":{"walletKey":"@" "x":1}})",
           R"({"command":"load_wallet","payload":{"keys":["@",]}})",
           R"({"command":"load_wallet","payload":{"keys":[["@"],"\x"]}})",
           R"({"command":"load_wallet","payload":{"walletKey":"@"}} trailing)",
           R"({"payload":{"walletKey":"@"}})",                          // no command
           R"({"command":7,"payload":{"walletKey":"@"}})",
           "DEEP",  // nested past the cap after the key
           R"({"command":"load_wallet","payload":{"walletKey":"@","walletKey":"other"}})",  // replaced
           R"({"command":"load_wallet","payload":{"walletKey":"@"}})",    // read whole
       }) {
    const std::string message = message_with(
        std::string_view(pattern) == "DEEP"
            ? R"({"command":"c","payload":{"walletKey":"@","deep":)" + std::string(70, '[') + std::string(70, ']') + "}}"
            : std::string(pattern));
    FreedBlocks watch(kSecret);
    { auto call = parse_bridge_message(message); }
    EXPECT_EQ(watch.freed(), 0) << message;
  }
}

// The answer of the printed backup, from the command table through the envelope the window
// sends, and the wallet locked afterwards: no freed block held the private key.
TEST(FreedMemoryTest, ThePrintedBackupsAnswerLeavesNoCopy) {
  const fs::path folder = fs::temp_directory_path() / ("qv-freed-memory-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  testing::ScopedEnvironment home("HOME", (folder / "home").string());
  testing::write_file_text(folder / "settings.ini", "[Paths]\n[GUI]\n");
  set_settings_path(folder / "settings.ini");

  WalletState state;
  ShellServices shell;
  ASSERT_TRUE(create_wallet(state, "testnet", "printed", SecretString(std::string_view("wallet key"))));
  std::string private_key(active_wallet_snapshot(state)->private_key.view());
  ASSERT_GT(private_key.size(), 32u);
  const std::string watched = private_key.substr(0, 64);
  secure_wipe(private_key.data(), private_key.capacity());

  const CommandEntry* entry = find_command("printable_wallet_backup");
  ASSERT_NE(entry, nullptr);
  {
    FreedBlocks watch(watched);
    {
      CommandContext context{state, shell};
      WipingJson payload(Json::parse(R"({"walletKey":"wallet key"})"));
      const CommandAnswer answer = run_command(*entry, context, *payload);
      ASSERT_TRUE(answer) << answer.error();
      const SecretString envelope = answer_envelope(answer);
      EXPECT_NE(envelope.view().find(watched), std::string_view::npos);
    }
    EXPECT_EQ(watch.freed(), 0) << "the answer left a copy of the private key in freed memory";
    ASSERT_TRUE(lock_wallet(state));
    EXPECT_EQ(watch.freed(), 0) << "the locked wallet left a copy of the private key in freed memory";
  }
  fs::remove_all(folder);
}

// The answer writer and the envelope of every kind (a value, one that is not UTF-8, an error
// text) leave no copy: the inputs are made before the watch begins and released after it.
TEST(FreedMemoryTest, TheWriterAndTheEnvelopesLeaveNoCopy) {
  const std::string secret(kSecret);
  const Result<SecretString> value(SecretString(R"({"key":")" + secret + "\"}"));
  const Result<SecretString> not_utf8(SecretString(secret + "\xff\"}"));
  const Result<SecretString> error(tl::unexpected(secret + "\x01\xfe"));
  const std::string expected_refusal = R"({"ok":false,"error":")" + secret + "\\u0001\xEF\xBF\xBD\"}";
  // Many strings, so that the writer's text grows several times.
  Json document = Json::array();
  for (int i = 0; i < 200; ++i) document.push_back(secret);
  {
    FreedBlocks watch(secret);
    {
      const SecretString plain = answer_envelope(value);
      const SecretString lossy = answer_envelope(not_utf8);
      const SecretString refused = answer_envelope(error);
      EXPECT_TRUE(refused == expected_refusal);
      const auto encoded = encode_command_answer(document);
      ASSERT_TRUE(encoded);
      EXPECT_EQ(encoded->size(), 200 * (secret.size() + 3) + 1);
    }
    EXPECT_EQ(watch.freed(), 0);
  }
}

}  // namespace
}  // namespace qv
