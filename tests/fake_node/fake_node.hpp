// A node on 127.0.0.1 that speaks the real protocol, for end-to-end tests of the wallet.
//
// It listens on a port the system picks, holds its own FN-DSA-512 key that meets the
// network's key rule, checks every wallet handshake (marker, key rule, signature over the
// marker digest, zero address field), records the bytes of every request it is sent and
// answers by the scenario set for it. Each connection is served on its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "common/secret.hpp"

namespace qv::testing {

using Bytes = std::vector<std::uint8_t>;

// How the node answers the wallet's handshake.
enum class HandshakeScenario {
  normal,                // the signed answer
  error_text_then_close, // "error: ...\n", then close
  error_text_keep_open,  // "error: ..." and the connection stays open, silent
  busy_notice_padded,    // the busy notice padded with NUL bytes to 1,565 bytes
  close_silently,        // close without sending anything
  stall,                 // accept and send nothing
  trickle,               // the signed answer in several parts, a pause between them
  garbage,               // 100 bytes that are not UTF-8, then close
  wrong_marker,          // a valid key and signature, another marker
  bad_key,               // a key that breaks the network's key rule
  bad_signature,         // a signature that does not verify
};

// How the node answers a request after a good handshake.
enum class ReplyScenario {
  normal,              // header, length, payload
  attached_to_answer,  // the reply frame for code 2 sent in the same write as the handshake answer
  stall_before_header, // read the request and send nothing
  stall_in_payload,    // send header and length, then nothing
  close_after_header,  // send the 4 header bytes and close
  oversized_length,    // announce 67,108,865 bytes
  trickle,             // the reply frame in several parts
  extra_after_reply,   // further bytes after the payload
};

// The node's own check of a transaction it is asked to broadcast (code 8), as a real node
// would make it: the payload decoded with the wallet's decoder, the hash recomputed from the
// decoded unsigned record, the signature verified under the sending wallet's public key.
struct BroadcastCheck {
  std::string decode_error;     // empty when the payload decoded
  Json transaction;             // the decoded signed record: {"unsigned_<kind>": {...}, "signature": ...}
  Json unsigned_record;         // its first member, the record that was hashed
  std::string recomputed_hash;  // Skein-256 of the unsigned record's compact JSON
  bool signature_valid = false; // "signature" (or "signature1") verifies the hash
  // Two-party kinds: "signature2" verifies the hash under the key registered for the second
  // party (sender2, borrower).
  bool second_signature_valid = false;
  bool decoded() const { return decode_error.empty(); }
};

// Public keys (hexadecimal) by the 22-byte address form (as hexadecimal) of their short address.
using RegisteredKeys = std::map<std::string, std::string>;

// Decodes and verifies one code-8 payload. The first signature is checked under the key
// registered for its signer (sender1, lender, or the kind's single signer), else under
// `wallet_public_key` (hexadecimal), the key of the wallet that sent it.
BroadcastCheck check_broadcast_payload(const Bytes& payload, std::string_view wallet_public_key,
                                       const RegisteredKeys& registered = {});

// The node's answer to a signature check (code 25: 16-bit length, hash text, 22-byte address,
// 666 signature bytes): "valid" when the signature verifies the hash under the key registered
// for the address, "invalid" otherwise.
std::string signature_check_answer(const Bytes& payload, const RegisteredKeys& registered);

struct RecordedRequest {
  std::uint8_t code = 0;
  std::uint32_t request_id = 0;
  Bytes payload;          // what followed code and id
  Bytes handshake;        // the wallet's 1,587-byte message
  std::string wallet_public_key;  // hexadecimal, from the handshake
  bool handshake_valid = false;   // marker, key rule, signature, address field
  std::optional<BroadcastCheck> broadcast;  // code 8 only
};

class FakeNode {
 public:
  FakeNode();
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;
  ~FakeNode();

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string address() const;

  void set_handshake(HandshakeScenario scenario);
  void set_reply_scenario(ReplyScenario scenario);
  // The scenario for requests with `code` only, over the one above (any scenario but
  // attached_to_answer, which is decided before the request is read): a lookup answered and
  // the broadcast after it failed, say.
  void set_reply_scenario(std::uint8_t code, ReplyScenario scenario);
  // The payload answered to requests with `code`; codes without one get an empty payload.
  void set_reply(std::uint8_t code, Bytes payload);
  void set_reply_text(std::uint8_t code, std::string_view text);
  // Answers requests with `code` by what `respond` makes of the request payload (over any
  // fixed reply); for replies that depend on the request, such as a page of history.
  void set_responder(std::uint8_t code, std::function<Bytes(const Bytes& request_payload)> respond);
  // The same from the whole request, for replies that depend on the asking wallet too (its key
  // from the handshake): a token's creator, the parties of a loan contract.
  void set_request_responder(std::uint8_t code, std::function<Bytes(const RecordedRequest& request)> respond);
  // How long the node waits between trickled parts.
  void set_trickle_pause(std::chrono::milliseconds pause);
  // A slow node: requests with `code` are recorded as they arrive and answered only once
  // `release_replies(code)` is called (or the node stops), so a test decides when the wallet
  // gets its answer.
  void hold_replies(std::uint8_t code);
  void release_replies(std::uint8_t code);

  // Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  std::size_t connection_count() const { return connections_.load(); }
  // Waits until `count` requests have arrived or `limit` (stretched by the test time scale)
  // has passed.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

  // The node's public key (hexadecimal).
  const std::string& public_key() const { return public_key_hex_; }

  // Makes the node know the wallet of `public_key` (hexadecimal), as a wallet registration
  // would. A wallet whose handshake the node has verified counts as registered too. Requests
  // with code 25 are answered from these keys unless `set_reply` scripted an answer for 25.
  void register_public_key(std::string_view public_key);

 private:
  void accept_loop();
  void serve(int descriptor);
  Bytes signed_answer(HandshakeScenario scenario) const;

  int listener_ = -1;
  std::uint16_t port_ = 0;
  Bytes public_key_;
  std::string public_key_hex_;
  SecretString private_key_;
  Bytes signature_;  // over the marker digest

  mutable std::mutex mutex_;
  mutable std::condition_variable request_arrived_;
  HandshakeScenario handshake_ = HandshakeScenario::normal;
  ReplyScenario reply_scenario_ = ReplyScenario::normal;
  std::map<std::uint8_t, ReplyScenario> code_reply_scenarios_;
  std::set<std::uint8_t> held_codes_;
  std::condition_variable replies_released_;
  std::map<std::uint8_t, Bytes> replies_;
  RegisteredKeys registered_keys_;
  std::map<std::uint8_t, std::function<Bytes(const RecordedRequest&)>> responders_;
  std::chrono::milliseconds trickle_pause_{100};
  std::vector<RecordedRequest> requests_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;  // joined as they finish, so long runs do not pile up threads
  std::vector<int> open_connections_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

// The reply frame the node sends: 4 header bytes, the length, the payload.
Bytes reply_frame(const Bytes& payload);

// Bytes that pass the network's public-key rule but are no usable key.
Bytes key_rule_bytes();

// The short address of a public key (hexadecimal), or empty when it is no key.
std::string short_address_of_key(std::string_view public_key);

}  // namespace qv::testing
