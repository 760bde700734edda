// The signed handshake that opens every node connection.
//
// The wallet sends 1,587 bytes: the network marker (2 bytes), its FN-DSA-512 signature over
// the 32-byte Skein-256 digest of the marker's 4-digit hexadecimal text (666 bytes), its
// public key (897 bytes), the current UTC time in seconds (low 32 bits, little-endian) and an
// 18-byte address field that is all zeros. The node answers 1,565 bytes: the marker, its
// signature over the same digest, and its public key, which must follow the network's key
// rule. Instead of an answer a node may send a short "error:" text or its busy notice.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/secret.hpp"
#include "standalone_tools/connections/sending_request.hpp"
#include "standalone_tools/connections/socket_address.hpp"
#include "standalone_tools/connections/tcp_stream.hpp"

namespace qv {

// The two bytes that name the network to its nodes; both sides of every handshake open
// with them, and the signatures cover the digest of their hexadecimal text.
inline constexpr std::array<std::uint8_t, 2> kNetworkMarker = {0x51, 0x56};

inline constexpr std::size_t kHandshakeMessageSize = 1587;
inline constexpr std::size_t kHandshakeAnswerSize = 1565;

inline constexpr std::string_view kNodeBusyNotice =
    "The connection is already in the connection manager Please wait 10 minutes and try again";

// The identity of one handshake: the wallet's keys as lowercase hexadecimal text. The
// public key may be 897 bytes, or 898 bytes that start with 0x02.
struct HandshakeWallet {
  std::string public_key;
  SecretString private_key;
};

// "5156": the marker as four lowercase hexadecimal digits.
std::string network_marker_text();

// The 32 bytes both handshake signatures cover: Skein-256 of the marker's text.
std::vector<std::uint8_t> network_marker_digest();

// The wallet's 1,587-byte message for `unix_time`.
Result<std::vector<std::uint8_t>> build_handshake_message(const HandshakeWallet& wallet, std::uint32_t unix_time);

// Judges what a node sent in answer once reading has stopped (1,565 bytes arrived, or the
// node closed): its error text or busy notice, a short answer, a key outside the network,
// a wrong marker or a signature that does not verify each fail with their own text.
Status check_handshake_answer(std::span<const std::uint8_t> received);

// Sends the wallet's message on `stream` and reads and verifies the node's answer. Each read
// of the answer has its own limit, so a node may send its answer in parts.
Status perform_handshake(TcpStream& stream, const HandshakeWallet& wallet, const ExchangeLimits& limits = {});

// Connects to `node` and performs the handshake.
Result<TcpStream> connect_and_handshake(const SocketAddress& node, const HandshakeWallet& wallet,
                                        const ExchangeLimits& limits = {});

}  // namespace qv
