/*
 * Opens a node connection by proving, with signatures over one fixed digest, that both sides
 * belong to the same network. Control runs from connecting, through sending the wallet's signed
 * message and collecting the reply, to judging that reply. The stream reaches the caller only
 * after the reply has passed the checks. Message and answer have no length prefixes, so both
 * depend on fixed sizes and field order. No state is kept between calls; the stream and the
 * wallet's keys are borrowed from the caller.
 */
#include "standalone_tools/connections/handshake.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/binary_conversions.hpp"
#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "common/skein.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "wallets/wallet.hpp"

namespace qv {

namespace {

// The signature starts right after the two marker bytes. The key follows at 2 + 666 = 668, and 668
// + 897 gives the 1,565 bytes asserted below.
constexpr std::size_t kSignatureOffset = 2;
constexpr std::size_t kPublicKeyOffset = kSignatureOffset + kSignatureSize;  // 668
// The node's answer is exactly its marker, signature and public key.
static_assert(kPublicKeyOffset + kPublicKeySize == kHandshakeAnswerSize);

// The answer's text once NUL characters and then white space are trimmed from both ends, or
// nothing when the bytes are not UTF-8.
std::optional<std::string_view> answer_text(std::span<const std::uint8_t> received) {
  // The view returned here points into `received`, so it must not outlive those bytes.
  std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
  if (!is_valid_utf8(text)) return std::nullopt;
  while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return trim_white_space(text);
}

}  // namespace

std::string network_marker_text() { return hex_encode(kNetworkMarker); }

std::vector<std::uint8_t> network_marker_digest() {
  const Skein256Digest digest = skein_256_digest(network_marker_text());
  return std::vector<std::uint8_t>(digest.begin(), digest.end());
}

Result<std::vector<std::uint8_t>> build_handshake_message(const HandshakeWallet& wallet, std::uint32_t unix_time) {
  // Signing takes the digest as a string, while verifying takes the bytes from
  // network_marker_digest. Both start from network_marker_text, so a change to that text changes
  // what is signed and what is accepted together.
  const std::string digest = skein_256_hash_data(network_marker_text());
  auto signature_hex = Wallet::sign_transaction(digest, wallet.private_key.view());
  if (!signature_hex) return fail("Unable to sign handshake", signature_hex.error());
  auto public_key = Wallet::normalize_saved_public_key_bytes(wallet.public_key);
  if (!public_key) return fail(std::string("Invalid wallet public key"));
  auto signature = hex_decode(*signature_hex);
  // A signature of another size would shift the public key, time and address behind it, because
  // the node can find them only by position.
  if (!signature || signature->size() != kSignatureSize) return fail(std::string("Unable to sign handshake"));
  auto address = ip_port_to_binary("0.0.0.0:0");
  if (!address) return fail(address.error());

  // The order of the inserts is the wire layout: 2 + 666 + 897 + 4 + 18 = 1,587 bytes.
  std::vector<std::uint8_t> message;
  message.reserve(kHandshakeMessageSize);
  message.insert(message.end(), kNetworkMarker.begin(), kNetworkMarker.end());
  message.insert(message.end(), signature->begin(), signature->end());
  message.insert(message.end(), public_key->begin(), public_key->end());
  append_little_endian(message, unix_time);
  message.insert(message.end(), address->begin(), address->end());
  return message;
}

Status check_handshake_answer(std::span<const std::uint8_t> received) {
  // Refusal texts are tried before the length, since a short "error:" text would otherwise be
  // reported as an incomplete answer. A genuine answer cannot match here: it begins with the
  // marker bytes 0x51 0x56, which read as "QV".
  if (auto text = answer_text(received)) {
    if (*text == kNodeBusyNotice || (text->size() >= 6 && text->substr(0, 6) == "error:")) {
      return fail(std::string(*text));
    }
  }
  if (received.size() != kHandshakeAnswerSize) {
    return fail("Incomplete handshake response: received " + std::to_string(received.size()) + " of " +
                std::to_string(kHandshakeAnswerSize) + " bytes. Text='" + utf8_lossy(received) + "' Hex='" +
                hex_encode(received) + "'");
  }
  // The exact length was established above, which keeps these three slices in bounds.
  const auto marker = received.subspan(0, kNetworkMarker.size());
  const auto signature = received.subspan(kSignatureOffset, kSignatureSize);
  const auto public_key = received.subspan(kPublicKeyOffset, kPublicKeySize);
  // The signature below is verified with the key carried in this same answer, so the key has to
  // pass its own rule first.
  if (!Wallet::has_valid_public_key_bytes(public_key)) {
    return fail(std::string("Handshake returned an invalid public key"));
  }
  if (hex_encode(marker) != network_marker_text()) return fail(std::string("Handshake failed: Invalid response"));
  if (!Wallet::verify_signature(network_marker_digest(), signature, public_key)) {
    return fail(std::string("Handshake failed: Invalid response"));
  }
  return {};
}

Status perform_handshake(TcpStream& stream, const HandshakeWallet& wallet, const ExchangeLimits& limits) {
  using Clock = TcpStream::Clock;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  // The narrowing keeps the low 32 bits: a clock at 4,294,967,301 seconds would be sent as 5.
  auto message = build_handshake_message(wallet, static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
  if (!message) return fail(message.error());
  if (auto written = stream.write_all(*message, Clock::now() + limits.write); !written) {
    // The node may still have sent its refusal; what it sent decides the failure.
    const std::string error =
        written.error().kind == IoError::Kind::timed_out ? "timed out writing handshake" : written.error().text;
    std::fprintf(stderr, "Error writing to stream: %s\n", error.c_str());
  }

  std::vector<std::uint8_t> answer(kHandshakeAnswerSize, 0);
  std::size_t received = 0;
  const Clock::time_point answer_deadline = Clock::now() + limits.handshake_answer;
  while (received < kHandshakeAnswerSize) {
    // Each read ends at its own limit or at the limit for the whole answer, whichever comes first.
    // With limits of 5 and 20 seconds, a read begun at second 18 stops at second 20, so a slow
    // trickle of bytes cannot extend the wait.
    const Clock::time_point deadline = std::min(Clock::now() + limits.read, answer_deadline);
    auto count = stream.read_some(std::span(answer).subspan(received), deadline);
    if (!count) {
      if (count.error().kind == IoError::Kind::timed_out) {
        return fail(std::string("Timed out waiting for handshake response"));
      }
      return fail(count.error().text);
    }
    // Zero bytes means the node closed. A partial answer still goes on to the check, because it
    // may be a refusal text.
    if (*count == 0) {
      if (received == 0) return fail(std::string("Peer closed handshake without sending a response"));
      break;
    }
    received += *count;
  }
  // Only the bytes that arrived are passed on; the whole zero-filled buffer would have the full
  // length every time and hide a short answer.
  return check_handshake_answer(std::span(answer).first(received));
}

Result<TcpStream> connect_and_handshake(const SocketAddress& node, const HandshakeWallet& wallet,
                                        const ExchangeLimits& limits) {
  auto stream = TcpStream::connect(node, limits.connect);
  if (!stream) {
    if (stream.error().kind == IoError::Kind::timed_out) return fail(std::string("Timed out connecting to RPC node"));
    return fail(stream.error().text);
  }
  if (auto status = perform_handshake(*stream, wallet, limits); !status) return fail(status.error());
  return std::move(*stream);
}

}  // namespace qv
