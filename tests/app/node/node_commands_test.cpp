// Every node command of the wallet, end to end: command, scheduler, TCP, handshake, request,
// reply, parser.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/node/node_fixture.hpp"
#include "common/hex.hpp"
#include "common/json.hpp"
#include "common/little_endian.hpp"
#include "common/skein.hpp"
#include "config/request_codes.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallet_app/commands_balance_registration.hpp"
#include "wallet_app/commands_network_cache/network_commands.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

// Turns the address text into the raw bytes the wallet sends, for comparison with a recorded
// payload. The parse result is dereferenced unchecked, so pass only an address that parses, such
// as the fixture wallet's own.
Bytes address_bytes_of(const std::string& short_address) {
  auto bytes = Wallet::short_address_to_bytes(short_address);
  return Bytes(bytes->begin(), bytes->end());
}

// Builds the reply field by field in wire order, then checks what the parser took from each place.
// Neighbouring fields hold different values, so a parser that is one field off reads a wrong
// number: 9 must come from the second of the two 32-bit counts, not the 3 before it.
TEST_F(NodeTest, NetworkInfoAsksCodeOneWithTheWalletsSignedHandshake) {
  Bytes reply = {4};
  // The network name goes in as seven bare characters with no length in front, so the fields after
  // it are found by position alone. A name of another length would shift them all.
  reply.insert(reply.end(), {'t', 'e', 's', 't', 'n', 'e', 't'});
  append_little_endian<std::uint32_t>(reply, 1700000000);
  reply.insert(reply.end(), {'v', 'q', 'z', 't'});
  append_little_endian<std::uint32_t>(reply, 4242);
  append_little_endian<std::uint64_t>(reply, 1000);
  append_little_endian<std::uint32_t>(reply, 3);
  append_little_endian<std::uint32_t>(reply, 9);
  append_little_endian<std::uint64_t>(reply, 5000);
  node.set_reply(1, reply);

  auto info = wait_for_task(network_info(state, node.address()));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->version, 4);
  EXPECT_EQ(info->network, "testnet");
  EXPECT_EQ(info->wallet_prefix, "vqzt");
  EXPECT_EQ(info->height, 4242u);
  EXPECT_EQ(info->total_mempool_transactions, 9u);
  EXPECT_EQ(info->largest_tx_fee, 5000u);

  // Exactly one request means the command asks for nothing besides code 1. The size is asserted
  // before indexing, since a failed send would leave nothing to index.
  const auto requests = node.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 1);
  EXPECT_TRUE(requests[0].payload.empty());
  EXPECT_TRUE(requests[0].handshake_valid);
  EXPECT_EQ(requests[0].wallet_public_key, wallet.wallet.public_key);
  // The id has only the three bytes between the code and the payload, so the wallet must keep it
  // within that limit.
  EXPECT_LE(requests[0].request_id, kLargestRequestId);
}

// Both replies are a bare little-endian 32-bit number: 10 27 00 00 is 0x2710, or 10000, and 00 F1
// 53 65 is 0x6553F100.
TEST_F(NodeTest, BlockHeightAndNodeTimeReadOneU32) {
  node.set_reply(2, {0x10, 0x27, 0x00, 0x00});
  EXPECT_EQ(wait_for_task(current_block_height(state, node.address())).value(), 10000u);
  node.set_reply(4, {0x00, 0xF1, 0x53, 0x65});
  EXPECT_EQ(wait_for_task(test_broadcast_node_time(state, node.address())).value(), 0x6553F100u);

  // Nothing and five bytes lie on either side of the required four. The parser must refuse both
  // rather than read a short reply or ignore the extra byte.
  for (const Bytes& wrong : {Bytes{}, Bytes(5, 0)}) {
    node.set_reply(2, wrong);
    node.set_reply(4, wrong);
    EXPECT_EQ(wait_for_task(current_block_height(state, node.address())).error(),
              "Block height response had an unexpected byte length.");
    EXPECT_EQ(wait_for_task(test_broadcast_node_time(state, node.address())).error(),
              "Node time response had an unexpected byte length.");
  }
  // This text also has the wrong length for a number, yet the commands return the node's own
  // words. So the error prefix is tested before the length, and the text is trimmed and gets no
  // label of the command's.
  node.set_reply_text(1, " error: chain is syncing \n");
  node.set_reply_text(2, " error: chain is syncing \n");
  node.set_reply_text(4, " error: chain is syncing \n");
  EXPECT_EQ(wait_for_task(network_info(state, node.address())).error(), "error: chain is syncing");
  EXPECT_EQ(wait_for_task(current_block_height(state, node.address())).error(), "error: chain is syncing");
  EXPECT_EQ(wait_for_task(test_broadcast_node_time(state, node.address())).error(), "error: chain is syncing");
}

// A failure to connect, unlike an error text from the node, gets the command's label in front. The
// expected wording includes the system's error number, 111 on Linux, so this string is tied to the
// platform.
TEST_F(NodeTest, RefusedConnectionIsLabelledAndPutsTheNodeInBackoff) {
  const std::string nowhere = closed_port_address();
  EXPECT_EQ(wait_for_task(test_broadcast_node_time(state, nowhere)).error(),
            "Node time lookup failed: Connection refused (os error 111)");
  // Health is kept per parsed socket address, not per text, hence the conversion before the
  // lookup. One refused connection is enough to start a backoff.
  auto health = state.scheduler.node_health(*active_broadcast_socket(nowhere));
  ASSERT_TRUE(health);
  EXPECT_EQ(health->consecutive_failures, 1u);
  EXPECT_TRUE(health->backoff_until.has_value());
}

// Fixes the order of the checks as well as their messages. With the wallet locked, a blank node or
// blank address is still reported first, while the malformed address "x" gives the wallet message,
// so its format is not judged before the wallet is.
TEST_F(NodeTest, CommandsNeedANodeTextAndAWalletBeforeAnythingIsSent) {
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(wait_for_task(network_info(state, "  ")).error(), "Broadcast node cannot be empty.");
  EXPECT_EQ(wait_for_task(network_info(state, node.address())).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(current_block_height(state, node.address())).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(test_broadcast_node_time(state, node.address())).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(get_active_wallet_balances(state, node.address())).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(check_wallet_registration(state, node.address())).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(register_active_wallet(state, node.address())).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(lookup_address_vanity(state, node.address(), "x")).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(lookup_address_vanity(state, node.address(), "   ")).error(), "Address cannot be empty.");
  EXPECT_EQ(wait_for_task(check_vanity_address_availability(state, node.address(), "alice")).error(),
            "No wallet is loaded.");
  // Counting connections is stricter than counting requests: a command that opened a connection
  // and then gave up would still fail here.
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(NodeTest, BalancesOfTheActiveWallet) {
  // No reply has been set for code 23 yet, and the outcome is an empty list rather than an error.
  EXPECT_TRUE(wait_for_task(get_active_wallet_balances(state, node.address()))->empty());
  // One record is 27 bytes: a name padded with spaces to 15, a 32-bit number and a 64-bit amount.
  // The padding must be gone from the parsed asset name, and the amount comes back as decimal text
  // without any scaling.
  Bytes record(15, ' ');
  std::copy_n("vqzt", 4, record.begin());
  append_little_endian<std::uint32_t>(record, 0);
  append_little_endian<std::uint64_t>(record, 250000000);
  node.set_reply(23, record);
  auto balances = wait_for_task(get_active_wallet_balances(state, node.address()));
  ASSERT_TRUE(balances) << balances.error();
  ASSERT_EQ(balances->size(), 1u);
  EXPECT_EQ((*balances)[0].asset, "vqzt");
  EXPECT_EQ((*balances)[0].balance, "250000000");
  EXPECT_EQ(node.requests().back().payload, address_bytes_of(wallet.wallet.short_address));

  node.set_reply_text(23, "error: unknown address");
  EXPECT_EQ(wait_for_task(get_active_wallet_balances(state, node.address())).error(), "error: unknown address");
}

TEST_F(NodeTest, RegistrationStatusFollowsTheReplyRule) {
  // Only a reply that is exactly "1" after trimming counts as registered; "11" and "true" do not.
  // The error prefix is case-sensitive, so "Error: x" is an ordinary "not registered", while
  // "error:" below fails the command even with nothing after it.
  const std::vector<std::pair<std::string, bool>> replies = {
      {"1", true}, {" \n1\n ", true}, {"0", false}, {"true", false}, {"11", false}, {"", false}, {"Error: x", false}};
  for (const auto& [reply, registered] : replies) {
    node.set_reply_text(43, reply);
    auto status = wait_for_task(check_wallet_registration(state, node.address()));
    ASSERT_TRUE(status) << reply << ": " << status.error();
    EXPECT_EQ(status->registered, registered) << reply;
  }
  node.set_reply_text(43, "error:");
  EXPECT_EQ(wait_for_task(check_wallet_registration(state, node.address())).error(), "error:");
  EXPECT_EQ(node.requests().back().code, 43);
  EXPECT_EQ(node.requests().back().payload, address_bytes_of(wallet.wallet.short_address));
}

// The payload is the 22-byte address, the bare public key and the signature, joined without
// separators. The size is asserted first because the later checks reach into it by offset.
TEST_F(NodeTest, RegistrationSendsAddressKeyAndASignatureOverTheMessageDigest) {
  node.set_reply_text(38, "1");
  auto status = wait_for_task(register_active_wallet(state, node.address()));
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->registered);

  // Held as a copy of its own, since the signature span below points into its payload and must not
  // outlive it.
  const RecordedRequest request = node.requests().back();
  EXPECT_EQ(request.code, 38);
  ASSERT_EQ(request.payload.size(), 22u + kPublicKeySize + kSignatureSize);
  const Bytes address = address_bytes_of(wallet.wallet.short_address);
  EXPECT_TRUE(std::equal(address.begin(), address.end(), request.payload.begin()));
  const Bytes key = *hex_decode(wallet.wallet.public_key);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), request.payload.begin() + 22));

  // The signed message starts with the request code, which travels outside the payload, followed
  // by the same address and key bytes that were sent. Leaving out the 38 would give another digest
  // and the signature would not verify.
  Bytes message = {38};
  message.insert(message.end(), address.begin(), address.end());
  message.insert(message.end(), key.begin(), key.end());
  const Skein256Digest digest = skein_256_digest(message);
  const std::span<const std::uint8_t> signature(request.payload.data() + 22 + kPublicKeySize, kSignatureSize);
  EXPECT_TRUE(Wallet::verify_signature(digest, signature, key));
  // The same signature must fail over the undigested message, which proves that the wallet signs
  // the digest and not the message itself.
  EXPECT_FALSE(Wallet::verify_signature(message, signature, key));
}

// The stored key is one byte longer here, so sending it as it stands would push the signature
// along by one. The handshake must cope with the same stored form, hence the check that it is
// still valid.
TEST_F(NodeTest, RegistrationOfAStoredKeyWithItsPrefixByteSendsTheBareKey) {
  ActiveWallet prefixed = wallet;
  prefixed.wallet.public_key = "02" + wallet.wallet.public_key;
  ASSERT_TRUE(state.set_active(prefixed));
  node.set_reply_text(38, "1");
  ASSERT_TRUE(wait_for_task(register_active_wallet(state, node.address())));
  const RecordedRequest request = node.requests().back();
  EXPECT_TRUE(request.handshake_valid);
  EXPECT_EQ(hex_encode(std::span<const std::uint8_t>(request.payload.data() + 22, kPublicKeySize)),
            wallet.wallet.public_key);
}

// Trimming applies on both sides: to the address typed in and to the name returned. A reply that
// is blank after trimming means the address has no name, which is a success with no value and not
// an error.
TEST_F(NodeTest, VanityNameOfAnAddress) {
  node.set_reply_text(40, "  alice.vqzt \n");
  EXPECT_EQ(
      wait_for_task(lookup_address_vanity(state, node.address(), " " + wallet.wallet.short_address + " ")).value(),
      std::optional<std::string>("alice.vqzt"));
  EXPECT_EQ(node.requests().back().payload, address_bytes_of(wallet.wallet.short_address));
  node.set_reply_text(40, " \n ");
  EXPECT_EQ(wait_for_task(lookup_address_vanity(state, node.address(), wallet.wallet.short_address)).value(),
            std::nullopt);
  node.set_reply_text(40, "error: lookup failed");
  EXPECT_EQ(wait_for_task(lookup_address_vanity(state, node.address(), wallet.wallet.short_address)).error(),
            "error: lookup failed");

  // The writer refuses a vanity address after the handshake: a failure of the node.
  const std::size_t connections = node.connection_count();
  EXPECT_EQ(wait_for_task(lookup_address_vanity(state, node.address(), "alice.vqzt")).error(),
            "Vanity address lookup failed: Invalid wallet address");
  // The connection count rises by one because the address is judged only when the request is
  // written. The failure count of exactly 1 also shows that the "error:" reply just before did not
  // add to it.
  EXPECT_EQ(node.connection_count(), connections + 1);
  EXPECT_EQ(state.scheduler.node_health(*active_broadcast_socket(node.address()))->consecutive_failures, 1u);
}

// The name is trimmed and lowercased, then right-aligned in 20 characters: 15 spaces and "alice".
// The suffix is sent as a dot and the byte 2 instead of the text "vqzt", which makes 22 bytes, the
// size of an ordinary address.
TEST_F(NodeTest, VanityAvailabilitySendsThePaddedNameOnTheWalletsNetwork) {
  auto free = wait_for_task(check_vanity_address_availability(state, node.address(), "  Alice "));
  ASSERT_TRUE(free) << free.error();
  EXPECT_EQ(free->vanity_address, "alice.vqzt");
  EXPECT_TRUE(free->available);
  EXPECT_FALSE(free->owner.has_value());
  Bytes expected(15, ' ');
  expected.insert(expected.end(), {'a', 'l', 'i', 'c', 'e', '.', 2});
  EXPECT_EQ(node.requests().back().code, 45);
  EXPECT_EQ(node.requests().back().payload, expected);

  // A reply holding an address means the name is taken, and that address, without its newline,
  // becomes the owner.
  node.set_reply_text(45, wallet.wallet.short_address + "\n");
  auto taken = wait_for_task(check_vanity_address_availability(state, node.address(), "alice"));
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_FALSE(taken->available);
  EXPECT_EQ(taken->owner, wallet.wallet.short_address);

  EXPECT_EQ(wait_for_task(check_vanity_address_availability(state, node.address(), "al1ce")).error(),
            "Vanity name can only contain letters.");
  // 21 letters is one more than the padded field can hold.
  EXPECT_EQ(wait_for_task(check_vanity_address_availability(state, node.address(), std::string(21, 'a'))).error(),
            "Vanity name must be 1-20 letters.");
}

// The request is given JSON text but must send the binary form. The expected bytes come from the
// wallet's own encoder, so this checks that its output is sent unchanged, not that the encoding
// itself is right. Hash and signature are filler of the proper length, which the encoder accepts.
TEST_F(NodeTest, BroadcastWritesTheBinaryTransaction) {
  const Json burn = {{"txtype", 10},
                     {"timestamp", 1700000000},
                     {"address", wallet.wallet.short_address},
                     {"coin", "vqzt           "},
                     {"nft_series", 0},
                     {"value", 5},
                     {"txfee", 1000},
                     {"hash", std::string(64, 'a')},
                     {"signature", std::string(kSignatureSize * 2, '5')}};
  auto transaction = create_transaction_bytes(burn);
  ASSERT_TRUE(transaction) << transaction.error();
  node.set_reply_text(8, "Transaction accepted");
  auto target = node_request_target(state, node.address());
  ASSERT_TRUE(target);
  auto reply = foreground_request(state, target->node, kRequestBroadcastTransaction, burn.dump(), target->parts,
                                  "Burn transaction broadcast failed");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(std::string(reply->begin(), reply->end()), "Transaction accepted");
  EXPECT_EQ(node.requests().back().code, 8);
  EXPECT_EQ(node.requests().back().payload, Bytes(transaction->begin(), transaction->end()));

  // Text that is not JSON fails while the request is being built. The error carries two labels,
  // the caller's outside and the builder's inside.
  auto refused = foreground_request(state, target->node, kRequestBroadcastTransaction, "{oops", target->parts,
                                    "Burn transaction broadcast failed");
  EXPECT_EQ(refused.error(), "Burn transaction broadcast failed: Failed to build broadcast request: Invalid JSON format");
}

// A lock drops what is still queued but does not interrupt an exchange under way. Both commands
// run on their own threads because waiting for either would block the test before it could lock
// the wallet.
TEST_F(NodeTest, RequestsQueuedBeforeALockAreCancelledUnsent) {
  node.set_reply_scenario(ReplyScenario::stall_before_header);
  // The first request holds the drain in its exchange; the second waits in the queue.
  auto first =
      std::async(std::launch::async, [&] { return wait_for_task(current_block_height(state, node.address())); });
  // Without this wait the second command could reach the queue first and become the one in its
  // exchange.
  ASSERT_TRUE(node.wait_for_requests(1, 10s));
  auto second =
      std::async(std::launch::async, [&] { return wait_for_task(get_active_wallet_balances(state, node.address())); });
  while (state.scheduler.pending_count() == 0) std::this_thread::sleep_for(1ms);
  // Must come after the second request is seen in the queue. Locked any earlier, that command
  // could find no wallet and fail with a different message.
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(second.get().error(), "Wallet RPC request was cancelled by wallet state change.");
  // The first request is left to run until its own header timeout, so its error names the node's
  // silence and not the lock.
  EXPECT_EQ(first.get().error(), "Block height lookup failed: Timed out waiting for RPC reply header");
  EXPECT_EQ(node.requests().size(), 1u);
}

}  // namespace
}  // namespace qv::testing
