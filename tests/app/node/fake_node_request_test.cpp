// The fake node reads a request to its end as soon as its bytes show where that is, and never
// answers one that is still arriving: a wallet that writes its request a byte at a time, and
// pauses far longer than the node's silence rule at the places that decide the length, is
// still read whole.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "app/composition/composition_fixture.hpp"
#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "config/request_codes.hpp"
#include "standalone_tools/connections/handshake.hpp"
#include "support/test_time.hpp"
#include "wallet_app/commands_transactions/inline/burn_commands.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;
using Clock = TcpStream::Clock;

struct Piecewise {
  std::string name;
  Bytes request;
  bool byte_by_byte = false;
  std::set<std::size_t> pauses_after;  // offsets (bytes written) after which the wallet pauses
};

class FakeNodeRequestTest : public CompositionTest {
 protected:
  // The wallet's own handshake, then `sent` written as the case says; the reply payload.
  Bytes exchange(const Piecewise& sent) {
    const HandshakeWallet identity{wallet.wallet.public_key, wallet.wallet.private_key};
    const auto node_address = SocketAddress::parse(node.address());
    auto stream = connect_and_handshake(*node_address, identity);
    EXPECT_TRUE(stream) << stream.error();
    if (!stream) return {};
    const auto deadline = Clock::now() + scaled(10s);
    const std::size_t step = sent.byte_by_byte ? 1 : sent.request.size();
    for (std::size_t offset = 0; offset < sent.request.size(); offset += step) {
      const auto piece = std::span(sent.request).subspan(offset, std::min(step, sent.request.size() - offset));
      if (!stream->write_all(piece, deadline)) {
        ADD_FAILURE() << "the node stopped reading after " << offset << " of " << sent.request.size() << " bytes";
        return {};
      }
      // Far longer than the node waits for silence, whatever the time scale.
      if (sent.pauses_after.contains(offset + piece.size())) std::this_thread::sleep_for(scaled(120ms));
    }
    std::array<std::uint8_t, 8> head{};
    EXPECT_TRUE(stream->read_exact(head, deadline));
    Bytes payload(load_little_endian<std::uint32_t>(head.data() + 4));
    EXPECT_TRUE(stream->read_exact(payload, deadline));
    return payload;
  }

  Bytes request_bytes(std::uint64_t code, std::string input) {
    auto bytes = build_request_bytes(code, request_id_bytes(0xA1B2C3), std::move(input));
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? *bytes : Bytes{};
  }

  std::string signature_of(const std::string& message) {
    return *Wallet::sign_transaction(message, wallet.wallet.private_key.view());
  }
};

TEST_F(FakeNodeRequestTest, RequestsWrittenInPiecesAreReadWhole) {
  const auto burn = build_burn_json(state, std::nullopt, "gold", 0, "250", "10000");
  ASSERT_TRUE(burn) << burn.error();
  const Bytes broadcast = request_bytes(kRequestBroadcastTransaction, *compact_json_text(*burn));

  const std::string hash((*burn)["hash"].get<std::string>());
  const std::string check_input = hash + "|" + wallet.wallet.short_address + "|" + signature_of(hash);
  const Bytes signature_check = request_bytes(kRequestSignatureCheck, check_input);

  const std::string registration_input =
      wallet.wallet.short_address + "|" + wallet.wallet.public_key + "|" + signature_of("registration");
  const Bytes registration = request_bytes(kRequestWalletRegistration, registration_input);
  // A signature longer than the wallet's: more than the code's shape allows.
  const Bytes long_registration = request_bytes(
      kRequestWalletRegistration, wallet.wallet.short_address + "|" + wallet.wallet.public_key + "|" +
                                      std::string(2 * (kSignatureSize + 34), 'c'));
  // Storage lookup with a payment: a shape the node does not judge.
  const Bytes storage_lookup =
      request_bytes(53, std::string(64, 'a') + "|all|" + wallet.wallet.short_address + "|02ff00");

  const std::vector<Piecewise> cases = {
      // Paused after the code, the id, the transaction's type byte and inside its signature.
      {"broadcast", broadcast, true, {1, 4, 5, broadcast.size() - 300}},
      // Paused between the two bytes of the message length, and after the message.
      {"signature check", signature_check, true, {5, 6 + hash.size()}},
      {"registration", registration, true, {4, 26 + 100}},
      {"longer than its shape", long_registration, false, {}},
      {"unknown shape", storage_lookup, false, {}},
  };
  for (const Piecewise& sent : cases) {
    SCOPED_TRACE(sent.name);
    const std::size_t before = node.requests().size();
    const Bytes reply = exchange(sent);
    const auto requests = node.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& received = requests.back();
    EXPECT_EQ(received.code, sent.request[0]);
    EXPECT_EQ(received.request_id, 0xA1B2C3u);
    EXPECT_EQ(received.payload, Bytes(sent.request.begin() + 4, sent.request.end()));
    if (received.code == kRequestSignatureCheck) {
      EXPECT_EQ(std::string(reply.begin(), reply.end()), "valid");
    }
  }

  const BroadcastCheck check = *node.requests().front().broadcast;
  ASSERT_TRUE(check.decoded()) << check.decode_error;
  EXPECT_EQ(check.recomputed_hash, hash);
  EXPECT_TRUE(check.signature_valid);
}

}  // namespace
}  // namespace qv::testing
