// Key pairs under the network key rule, public key recovery and transaction signatures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "support/test_time.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

// The private keys of the FN-DSA vectors: well-formed keys whose public keys all miss this
// network's key-rule byte.
std::vector<std::string> vector_private_keys() {
  // If the file can't be opened, the parse of the empty stream throws, so a missing data file
  // fails the calling test instead of giving an empty list.
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/fn-dsa-512.json");
  const auto json = nlohmann::json::parse(in);
  std::vector<std::string> keys;
  for (const auto& key : json.at("keys")) keys.push_back(key.at("sk").get<std::string>());
  return keys;
}

std::string to_upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char may hold.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// One key pair for the whole suite: each costs about one NTRUSolve plus the rule search.
const KeyPair& wallet_key() {
  // The initialiser runs once, at the first call. If generation fails it throws, the pair stays
  // uninitialised and the next caller tries again.
  static const KeyPair pair = [] {
    auto generated = Wallet::generate_keypair();
    if (!generated) throw std::runtime_error(generated.error());
    return std::move(*generated);
  }();
  return pair;
}

TEST(WalletKeys, GeneratedPairMeetsTheRuleAndRegenerates) {
  const auto& pair = wallet_key();
  EXPECT_EQ(pair.public_key.size(), 897u);
  // The private key is kept as hexadecimal text, two digits for each of its 1281 bytes, while the
  // public key is raw bytes.
  EXPECT_EQ(pair.private_key.size(), 2562u);
  EXPECT_EQ(pair.private_key.view().find_first_not_of("0123456789abcdef"), std::string_view::npos);
  EXPECT_TRUE(Wallet::has_valid_public_key_bytes(pair.public_key));

  const auto lower = Wallet::regenerate_public_key(pair.private_key.view());
  ASSERT_TRUE(lower) << lower.error();
  EXPECT_EQ(*lower, pair.public_key);
  // The hexadecimal text is read in either case, and both must lead to the same public key.
  const auto upper = Wallet::regenerate_public_key(to_upper(std::string(pair.private_key.view())));
  ASSERT_TRUE(upper) << upper.error();
  EXPECT_EQ(*upper, pair.public_key);
}

TEST(WalletKeys, TwoGeneratedPairsDiffer) {
  const auto other = Wallet::generate_keypair();
  ASSERT_TRUE(other) << other.error();
  EXPECT_TRUE(Wallet::has_valid_public_key_bytes(other->public_key));
  EXPECT_NE(other->public_key, wallet_key().public_key);
}

// Threads of this process, from the kernel's list.
std::size_t thread_count() {
  // The kernel lists one directory per thread here and the iterator leaves out the dot entries, so
  // the distance is the thread count.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

// The thread count once it has come back to `expected`, or what it still is after a generous
// while. A joined thread has ended, but the kernel takes it off the process's list a moment
// after the join returns, so a count taken at once may still include it.
std::size_t thread_count_settled_at(std::size_t expected) {
  // The steady clock keeps the wait independent of changes to the system time, and the scaling
  // lets slow runs wait longer.
  const auto deadline = std::chrono::steady_clock::now() + testing::scaled(std::chrono::seconds(10));
  std::size_t count = thread_count();
  while (count != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = thread_count();
  }
  return count;
}

TEST(WalletKeys, ParallelSearchGivesGoodKeysAndLeavesNoThreadRunning) {
  // Taken before the first key of the loop. Each key must bring the count back to this same
  // number, so a thread left behind by one search is noticed at that key and not only at the end.
  const std::size_t threads_before = thread_count();
  std::set<std::vector<std::uint8_t>> seen;
  const std::vector<std::uint8_t> message(32, 0x7e);
  constexpr int kKeys = 100;
  for (int i = 0; i < kKeys; ++i) {
    const auto pair = Wallet::generate_keypair();
    ASSERT_TRUE(pair) << pair.error();
    // Returns at once when the count already matches, so the wait costs time only when a thread
    // lingers.
    EXPECT_EQ(thread_count_settled_at(threads_before), threads_before) << "key " << i;
    ASSERT_TRUE(Wallet::has_valid_public_key_bytes(pair->public_key)) << "key " << i;
    // Signing takes the message as hexadecimal text, but verification takes the raw 32 bytes; both
    // must mean the same message.
    const auto signature = Wallet::sign_transaction(hex_encode(message), pair->private_key.view());
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_TRUE(Wallet::verify_signature(message, *hex_decode(*signature), pair->public_key)) << "key " << i;
    seen.insert(pair->public_key);
  }
  // A set drops duplicates, so a size of 100 proves that no key came up twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kKeys));
}

TEST(WalletKeys, RegenerateErrors) {
  // This key decodes but misses the network's rule, so the last case gets past every earlier check
  // and reaches the rule.
  const std::string good = vector_private_keys()[0];
  struct Case {
    std::string what, text, error;
  };
  const std::string decode = "Failed to decode the provided FN-DSA private key: ";
  // The cases show the order of the checks: hexadecimal first, then length, then the key's own
  // format, then the network rule. So 2561 digits is a hexadecimal error because the number is
  // odd, while 2560 digits decode to 1280 bytes and fail on length. The forbidden coefficient
  // replaces byte 769, the first byte of F, after one header byte and 384 bytes each for f and g.
  const Case cases[] = {
      {"2560 digits", good.substr(0, 2560), "Invalid FN-DSA signing key length. Expected 1281 bytes, got 1280 bytes."},
      {"empty", "", "Invalid FN-DSA signing key length. Expected 1281 bytes, got 0 bytes."},
      {"2564 digits", good + "00", "Invalid FN-DSA signing key length. Expected 1281 bytes, got 1282 bytes."},
      {"2561 digits", good.substr(0, 2561), "Invalid hex string for private key"},
      {"not hexadecimal", "zz" + good.substr(2), "Invalid hex string for private key"},
      {"public key header", "09" + good.substr(2), decode + "invalid format"},
      {"FN-DSA-1024 header", "5a" + good.substr(2), decode + "invalid format"},
      {"no such parameter set", "5c" + good.substr(2), decode + "invalid argument"},
      // F_0 = -128 is the forbidden 8-bit value.
      {"forbidden coefficient", good.substr(0, 2 * 769) + "80" + good.substr(2 * 770), decode + "invalid format"},
      {"valid key, rule missed", good, "FN-DSA public key does not satisfy this network's wallet key rule."},
  };
  for (const auto& c : cases) {
    const auto result = Wallet::regenerate_public_key(c.text);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
}

TEST(WalletKeys, SignaturesAreFreshAndVerify) {
  const auto& pair = wallet_key();
  const std::string hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  const auto first = Wallet::sign_transaction(hash, pair.private_key.view());
  const auto second = Wallet::sign_transaction(hash, pair.private_key.view());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // A signature is 666 bytes, so its text has 1332 digits.
  EXPECT_EQ(first->size(), 1332u);
  EXPECT_EQ(second->size(), 1332u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  // Signing draws fresh randomness, so the same hash and key give different signatures, and both
  // must verify.
  EXPECT_NE(*first, *second);
  const auto digest = *hex_decode(hash);
  EXPECT_TRUE(Wallet::verify_signature(digest, *hex_decode(*first), pair.public_key));
  EXPECT_TRUE(Wallet::verify_signature(digest, *hex_decode(*second), pair.public_key));
  // The hash text itself is not what was signed.
  EXPECT_FALSE(Wallet::verify_signature(bytes_of(hash), *hex_decode(*first), pair.public_key));
}

TEST(WalletKeys, MessageConvention) {
  const auto& pair = wallet_key();
  struct Case {
    std::string what, message;
    std::vector<std::uint8_t> signed_bytes;
  };
  // The rule shown here: text that decodes as hexadecimal is signed as the decoded bytes, and
  // other text as its own characters. "00zz" is therefore signed as four characters, and "abc" as
  // three because its digit count is odd.
  const std::string hash = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
  const Case cases[] = {
      {"hash in mixed case", hash, *hex_decode(hash)},
      {"uppercase form of the same hash", to_upper(hash), *hex_decode(hash)},
      {"odd number of digits", "abc", bytes_of("abc")},
      {"non-hexadecimal character", "00zz", bytes_of("00zz")},
      {"handshake text", "hello node 1", bytes_of("hello node 1")},
      {"empty text is zero bytes", "", {}},
  };
  for (const auto& c : cases) {
    const auto signature = Wallet::sign_transaction(c.message, pair.private_key.view());
    ASSERT_TRUE(signature) << c.what << ": " << signature.error();
    EXPECT_TRUE(Wallet::verify_signature(c.signed_bytes, *hex_decode(*signature), pair.public_key)) << c.what;
  }
}

TEST(WalletKeys, SignErrors) {
  const std::string good = vector_private_keys()[1];
  struct Case {
    std::string what, key, error;
  };
  // Signing reports coarser errors than regenerating a public key: one text for bad hexadecimal,
  // one for all other faults. An empty key is valid hexadecimal for zero bytes, so it fails in the
  // second group. The "g0" case keeps the full 2562 digits, so only the bad digit can be the
  // cause.
  const Case cases[] = {
      {"odd length", good.substr(1), "Failed to decode private key hex"},
      {"not hexadecimal", good.substr(0, 2560) + "g0", "Failed to decode private key hex"},
      {"too short", good.substr(0, 2560), "Failed to decode FN-DSA private key"},
      {"empty", "", "Failed to decode FN-DSA private key"},
      {"wrong header", "58" + good.substr(2), "Failed to decode FN-DSA private key"},
      {"forbidden coefficient", good.substr(0, 2 * 1280) + "80", "Failed to decode FN-DSA private key"},
  };
  for (const auto& c : cases) {
    const auto result = Wallet::sign_transaction("00", c.key);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
  // A well-formed key signs even when its public key misses the rule; the rule is checked
  // where keys enter a wallet.
  EXPECT_TRUE(Wallet::sign_transaction("00", good));
}

TEST(WalletKeys, VerifyRejectsMalformedInput) {
  const auto& pair = wallet_key();
  // The text "01" is signed as the single byte 0x01, which is why the message below holds just
  // that byte.
  const auto signature = *hex_decode(*Wallet::sign_transaction("01", pair.private_key.view()));
  const std::vector<std::uint8_t> message = {0x01};
  EXPECT_TRUE(Wallet::verify_signature(message, signature, pair.public_key));
  // Each truncated input is one byte short: 665 of 666 signature bytes, then 896 of 897 key bytes.
  // Verification must answer false, as it must for empty spans.
  EXPECT_FALSE(Wallet::verify_signature(message, std::span(signature).first(665), pair.public_key));
  EXPECT_FALSE(Wallet::verify_signature(message, signature, std::span(pair.public_key).first(896)));
  EXPECT_FALSE(Wallet::verify_signature(message, {}, {}));
}

}  // namespace
}  // namespace qv
