/*
 * Runs a scripted node on a loopback port, so that wallet code can be tested over real TCP
 * connections. One thread accepts, and a worker per connection reads the handshake, answers it as
 * the chosen scenario says, then reads a single request, records it and sends a framed reply.
 * mutex_ guards the settings, the recorded requests, the registered keys and the open descriptors,
 * which tests and workers share. A connection copies its handshake scenario when it starts, so a
 * test must set that before the wallet connects. Destruction stops the acceptor first and the
 * workers after it.
 */
#include "fake_node/fake_node.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "common/skein.hpp"
#include "config/request_codes.hpp"
#include "standalone_tools/connections/handshake.hpp"
#include "standalone_tools/connections/sending_request.hpp"
#include "support/test_time.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"
#include "wallet_app/views.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wallet must stay silent before a request whose shape the node cannot judge is
// taken to have ended.
constexpr std::chrono::milliseconds kRequestSilence{30};

// One key per test process: key generation under the key rule takes a while.
const KeyPair& node_key() {
  // A function-local static is initialised once even when threads race for it, so the nodes of one
  // process share this key pair.
  static const KeyPair key = [] {
    auto pair = Wallet::generate_keypair();
    if (!pair) throw std::runtime_error("fake node key generation failed: " + pair.error());
    return std::move(*pair);
  }();
  return key;
}

bool send_all(int descriptor, const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL makes a connection the wallet
    // has closed return an error here instead of raising SIGPIPE, which would end the test
    // process.
    const ssize_t count = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// Reads up to `wanted` bytes into `out`; stops early at a close, an error, `stop`, or when
// nothing arrives for `idle` (once something has arrived) or until `deadline`.
void receive(int descriptor, Bytes& out, std::size_t wanted, Clock::time_point deadline,
             std::optional<std::chrono::milliseconds> idle, const std::atomic<bool>& stop) {
  std::uint8_t buffer[65536];
  Clock::time_point last = Clock::now();
  // `wanted` is the total size of `out`, including what it held on entry. That lets
  // receive_request call again with a larger total to continue the same request.
  while (out.size() < wanted && !stop.load()) {
    if (Clock::now() >= deadline) return;
    // Bytes already waiting are read before silence is judged: a node thread that was not
    // scheduled for a while must not take its own delay for the wallet's silence.
    pollfd entry{descriptor, POLLIN, 0};
    // Short waits of 20 ms keep the stop flag, the deadline and the idle limit checked while
    // nothing arrives.
    if (::poll(&entry, 1, 20) <= 0) {
      if (idle && !out.empty() && Clock::now() - last >= *idle) return;
      continue;
    }
    // Not reading past `wanted` leaves later bytes on the connection: a request sent right behind
    // the handshake is still there for receive_request.
    const ssize_t count = ::recv(descriptor, buffer, std::min(sizeof buffer, wanted - out.size()), 0);
    if (count <= 0) return;
    out.insert(out.end(), buffer, buffer + count);
    last = Clock::now();
  }
}

// Holds the connection open and silent until the wallet closes it or the node stops.
void hold_open(int descriptor, const std::atomic<bool>& stop) {
  std::uint8_t buffer[4096];
  while (!stop.load()) {
    pollfd entry{descriptor, POLLIN, 0};
    // Waiting 50 ms at a time bounds how late a stop is noticed.
    if (::poll(&entry, 1, 50) <= 0) continue;
    // Reading is what reveals the close, as a return of 0; bytes that do arrive are dropped.
    if (::recv(descriptor, buffer, sizeof buffer, 0) <= 0) return;
  }
}

// The request length when the code fixes it (code, id and payload), nothing when it does not.
std::optional<std::size_t> fixed_request_length(std::uint8_t code) {
  // Each length includes the four bytes of code and request id, so 4 means no payload and 36
  // leaves 32 payload bytes.
  switch (code) {
    case 1: case 2: case 4: case 5: case 13: case 15: case 18: case 31: case 32: case 39: case 48: return 4;
    case 9: case 12: return 8;
    case 10: case 17: case 33: case 49: case 57: return 36;
    case 14: return 4 + 666;
    case 16: case 23: case 37: case 40: case 43: case 45: return 26;
    case 26: case 27: return 4 + 16 + 666;
    case 35: return 19;
    case 36: return 23;
    case 38: return 4 + 22 + kPublicKeySize + kSignatureSize;  // address, key, the wallet's signature
    case 44: return 34;
    case 46: return 30;
    case 47: return 42;
    case 52: return 108;
    default: return std::nullopt;
  }
}

// Where a request ends, as far as the bytes received so far tell: at `length` bytes when
// `whole`, else its first `length` bytes are still needed before they can tell.
struct RequestEnd {
  std::size_t length = 0;
  bool whole = false;
};

// Nothing when the code's shape is unknown: such a request ends where the wallet falls silent.
std::optional<RequestEnd> request_end(const Bytes& received) {
  // `received` must not be empty; receive_request calls this once four bytes are there.
  const std::uint8_t code = received[0];
  if (auto length = fixed_request_length(code)) return RequestEnd{*length, true};
  if (code == kRequestBroadcastTransaction) {
    // Every transaction kind has one length, named by its type code.
    if (received.size() < 5) return RequestEnd{5, false};
    // Index 4 is the first byte after code and id, where the transaction's type stands. An unknown
    // type gives no length, and the silence rule takes over.
    const auto transaction = transaction_payload_length(received[4]);
    if (!transaction) return std::nullopt;
    return RequestEnd{4 + *transaction, true};
  }
  if (code == kRequestSignatureCheck) {
    // A 16-bit message length, the message, the signer's address and a signature.
    if (received.size() < 6) return RequestEnd{6, false};
    // The length is little-endian: bytes 05 00 mean a five-byte message, so the request ends at 6
    // + 5 + 22 + kSignatureSize.
    const std::size_t message = load_little_endian<std::uint16_t>(received.data() + 4);
    return RequestEnd{6 + message + 22 + kSignatureSize, true};
  }
  return std::nullopt;
}

// Whether bytes are waiting to be read now.
bool bytes_waiting(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  if (::poll(&entry, 1, 0) <= 0) return false;
  std::uint8_t byte = 0;
  // poll also reports a closed connection as readable, so a byte must really be there. MSG_PEEK
  // leaves it in place for the next read.
  return ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

// The request: read to its end as soon as its bytes show where that is; by the silence
// rule when they cannot, or when more follows than its shape allows (the shape was
// misjudged, and a request is never cut short for it).
void receive_request(int descriptor, Bytes& request, Clock::time_point deadline, const std::atomic<bool>& stop) {
  receive(descriptor, request, 4, deadline, std::nullopt, stop);
  // Each turn either learns where the request ends or reads the bytes needed to learn it. A
  // signature check goes from 4 bytes to 6, where its message length becomes readable, and then to
  // its full length.
  while (request.size() >= 4) {
    const auto end = request_end(request);
    if (end) {
      receive(descriptor, request, end->length, deadline, std::nullopt, stop);
      if (request.size() < end->length) return;  // closed, stopped or out of time
      if (!end->whole) continue;
      if (!bytes_waiting(descriptor)) return;
    }
    // SIZE_MAX sets no size limit, so the read ends by silence, a close, the deadline or a stop.
    receive(descriptor, request, SIZE_MAX, deadline, scaled(kRequestSilence), stop);
    return;
  }
}

// Accepts a message made of the two marker bytes, a signature, the public key and 18 zero bytes at
// the end. The size is checked first because all later reads use fixed offsets. The signature must
// cover the digest of the network marker, under the key sent in the same message.
bool verify_wallet_handshake(const Bytes& message) {
  if (message.size() != kHandshakeMessageSize) return false;
  if (message[0] != kNetworkMarker[0] || message[1] != kNetworkMarker[1]) return false;
  const std::span<const std::uint8_t> signature(message.data() + 2, kSignatureSize);
  const std::span<const std::uint8_t> key(message.data() + 2 + kSignatureSize, kPublicKeySize);
  if (!Wallet::has_valid_public_key_bytes(key)) return false;
  if (!Wallet::verify_signature(network_marker_digest(), signature, key)) return false;
  return std::all_of(message.end() - 18, message.end(), [](std::uint8_t b) { return b == 0; });
}

// The compact text a record's hash covers. The decoded 128-bit storage values hold their
// value as decimal text (a JSON number stops at 64 bits); the hashed text writes the number.
Result<std::string> hashed_record_text(const Json& record) {
  const auto value = record.find("value");
  const auto txtype = record.find("txtype");
  // For these two transaction types a text value is unquoted before hashing; other records are
  // hashed as they are.
  const bool wide = txtype != record.end() && (*txtype == 106 || *txtype == 112);
  if (!wide || value == record.end() || !value->is_string()) return compact_json_text(record);
  const std::string digits = value->get<std::string>();
  // The marker includes its quotes, so replacing it removes them as well:
  // "value":"18446744073709551616" is hashed as "value":18446744073709551616, a number too large
  // for 64 bits.
  constexpr std::string_view kMarker = "\"@wide-value@\"";
  // Works on a copy and overwrites an existing member, so the caller's record is unchanged and no
  // member is added.
  Json marked = record;
  marked["value"] = "@wide-value@";
  auto text = compact_json_text(marked);
  if (!text) return text;
  return std::string(*text).replace(text->find(kMarker), kMarker.size(), digits);
}

}  // namespace

// Four fixed bytes, the payload length as little-endian u32, then the payload. Five payload bytes
// make a 13-byte frame whose length field is 05 00 00 00. The reply scenarios in serve rely on
// this 8-byte head.
Bytes reply_frame(const Bytes& payload) {
  Bytes frame = {0xDE, 0xAD, 0xBE, 0xEF};
  append_little_endian(frame, static_cast<std::uint32_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes key_rule_bytes() {
  Bytes key(kPublicKeySize, 0);
  key[0] = 0x09;
  // Tries counter values in bytes 1 and 2, low byte first, until the key check accepts the result;
  // counter 258 gives 0x02 and 0x01. The bytes have the form of a public key, but no private key
  // is made for them.
  for (std::uint32_t counter = 0;; ++counter) {
    key[1] = static_cast<std::uint8_t>(counter);
    key[2] = static_cast<std::uint8_t>(counter >> 8);
    if (Wallet::has_valid_public_key_bytes(key)) return key;
  }
}

FakeNode::FakeNode() {
  const KeyPair& key = node_key();
  public_key_ = key.public_key;
  public_key_hex_ = hex_encode(public_key_);
  private_key_ = key.private_key;
  // Signed once here and reused for the answer on each connection. Signing takes the digest and
  // returns the signature as hexadecimal text, which is decoded for sending.
  auto signature = Wallet::sign_transaction(hex_encode(network_marker_digest()), private_key_.view());
  if (!signature) throw std::runtime_error("fake node signing failed: " + signature.error());
  signature_ = *hex_decode(*signature);

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("fake node socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, so nodes in parallel tests do not collide.
  // getsockname below reads back the choice for address().
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
    throw std::runtime_error("fake node bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the listener at once and its workers need the signature
  // and keys set above.
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeNode::~FakeNode() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker between testing its wait condition and going to sleep
    // cannot miss the notification.
    stopping_ = true;
  }
  replies_released_.notify_all();
  // Joined before the connections are shut down: after this no new worker or descriptor can
  // appear.
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Shutting down wakes workers blocked on a socket. The descriptors are not closed here, since
    // each worker closes its own in `finish`.
    for (int descriptor : open_connections_) ::shutdown(descriptor, SHUT_RDWR);
  }
  // Joined without the mutex, which the workers still need in order to finish.
  for (Worker& worker : workers_) worker.thread.join();
  ::close(listener_);
}

std::string FakeNode::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeNode::set_handshake(HandshakeScenario scenario) {
  std::lock_guard lock(mutex_);
  handshake_ = scenario;
}

void FakeNode::set_reply_scenario(ReplyScenario scenario) {
  std::lock_guard lock(mutex_);
  reply_scenario_ = scenario;
}

// A scenario set for a code overrides the general one for requests with that code, unless the
// general one is attached_to_answer.
void FakeNode::set_reply_scenario(std::uint8_t code, ReplyScenario scenario) {
  std::lock_guard lock(mutex_);
  code_reply_scenarios_[code] = scenario;
}

// Held requests are still recorded, so a test can wait for one to arrive, look at it, and then
// release its reply.
void FakeNode::hold_replies(std::uint8_t code) {
  std::lock_guard lock(mutex_);
  held_codes_.insert(code);
}

void FakeNode::release_replies(std::uint8_t code) {
  {
    std::lock_guard lock(mutex_);
    held_codes_.erase(code);
  }
  replies_released_.notify_all();
}

// The reply for this code until it is set again; a responder for the same code takes precedence.
void FakeNode::set_reply(std::uint8_t code, Bytes payload) {
  std::lock_guard lock(mutex_);
  replies_[code] = std::move(payload);
}

void FakeNode::set_responder(std::uint8_t code, std::function<Bytes(const Bytes&)> respond) {
  set_request_responder(code,
                        [respond = std::move(respond)](const RecordedRequest& request) { return respond(request.payload); });
}

// The responder runs on the connection's thread with mutex_ released, so it may call the node's
// own methods. Any state it shares with the test needs its own protection.
void FakeNode::set_request_responder(std::uint8_t code, std::function<Bytes(const RecordedRequest&)> respond) {
  std::lock_guard lock(mutex_);
  responders_[code] = std::move(respond);
}

void FakeNode::set_reply_text(std::uint8_t code, std::string_view text) { set_reply(code, Bytes(text.begin(), text.end())); }

void FakeNode::set_trickle_pause(std::chrono::milliseconds pause) {
  std::lock_guard lock(mutex_);
  trickle_pause_ = pause;
}

namespace {

// The hexadecimal 22-byte address form of the short address of `public_key`, or empty.
std::string address_key_of(std::string_view public_key) {
  const auto key = hex_decode(public_key);
  if (!key) return {};
  const auto address = Wallet::public_key_bytes_to_short_address_bytes(*key);
  return address ? hex_encode(*address) : std::string();
}

bool verifies(std::string_view hash, std::string_view signature, std::string_view public_key) {
  auto hash_bytes = hex_decode(hash);
  auto signature_bytes = hex_decode(signature);
  auto key_bytes = hex_decode(public_key);
  // Evaluated left to right, so verification is reached only when all three texts decoded.
  return hash_bytes && signature_bytes && key_bytes && Wallet::verify_signature(*hash_bytes, *signature_bytes, *key_bytes);
}

// The key registered for a short address text in a decoded record, else `fallback`.
std::string registered_key_for(const Json& record, std::string_view party, const RegisteredKeys& registered,
                               std::string_view fallback) {
  const auto found = record.find(party);
  if (found != record.end() && found->is_string()) {
    if (const auto bytes = Wallet::short_address_to_bytes(found->get<std::string>())) {
      // The map is keyed by the hexadecimal address bytes, so the record's short address text is
      // converted before the lookup.
      if (const auto key = registered.find(hex_encode(*bytes)); key != registered.end()) return key->second;
    }
  }
  return std::string(fallback);
}

}  // namespace

// Gives the short address as the text users see, where address_key_of gives the form used as a map
// key. A key that cannot be read or converted gives an empty text.
std::string short_address_of_key(std::string_view public_key) {
  const auto key = hex_decode(public_key);
  if (!key) return {};
  const auto address = Wallet::public_key_bytes_to_short_address_bytes(*key);
  if (!address) return {};
  return Wallet::bytes_to_short_address(*address).value_or(std::string());
}

// `payload` starts after the request's code and id, so the message length is at index 0 here and
// at index 4 in request_end.
std::string signature_check_answer(const Bytes& payload, const RegisteredKeys& registered) {
  if (payload.size() < 2) return "invalid";
  const std::size_t length = payload[0] | (std::size_t{payload[1]} << 8);
  // An exact match, so the slices below stay inside the payload and surplus bytes are refused too.
  if (payload.size() != 2 + length + 22 + kSignatureSize) return "invalid";
  // The message is itself a hash in hexadecimal text, which `verifies` decodes before checking the
  // signature.
  const std::string hash(payload.begin() + 2, payload.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  const std::string address = hex_encode(std::span<const std::uint8_t>(payload.data() + 2 + length, 22));
  const std::string signature = hex_encode(std::span<const std::uint8_t>(payload.data() + 2 + length + 22, kSignatureSize));
  const auto key = registered.find(address);
  // A signer whose key is not registered gets "invalid", however good the signature is.
  return key != registered.end() && verifies(hash, signature, key->second) ? "valid" : "invalid";
}

// Takes mutex_, so it must not be called with the mutex held. A key that gives no address is
// ignored.
void FakeNode::register_public_key(std::string_view public_key) {
  std::lock_guard lock(mutex_);
  if (std::string address = address_key_of(public_key); !address.empty()) registered_keys_[address] = public_key;
}

// Decodes the transaction, hashes its unsigned record anew and checks the signatures against that
// hash, not against one the wallet supplied. A payload that fails to decode comes back with
// decode_error set and no signature checked.
BroadcastCheck check_broadcast_payload(const Bytes& payload, std::string_view wallet_public_key,
                                       const RegisteredKeys& registered) {
  BroadcastCheck check;
  auto decoded = decode_transaction_json(payload);
  if (!decoded) {
    check.decode_error = decoded.error();
    return check;
  }
  check.transaction = std::move(*decoded);
  // The unsigned record must be the first member and an object, because the hash is taken over
  // that member.
  if (!check.transaction.is_object() || check.transaction.empty() || !check.transaction.begin()->is_object()) {
    check.decode_error = "decoded transaction has no unsigned record";
    return check;
  }
  check.unsigned_record = *check.transaction.begin();
  auto compact = hashed_record_text(check.unsigned_record);
  if (!compact) {
    check.decode_error = compact.error();
    return check;
  }
  check.recomputed_hash = skein_256_hash_data(std::string_view(*compact));
  // Reads an absent or non-text member as an empty text.
  const auto text_of = [&](std::string_view key) {
    const auto found = check.transaction.find(key);
    return found != check.transaction.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // The presence of signature1 marks a transaction signed by two parties.
  const bool two_party = check.transaction.contains("signature1");
  std::string first_party;
  // The first name in this order that the record contains is taken as the signer, so the order
  // decides when a record has several of them. Its registered key is used, or the connected
  // wallet's own key when none is registered.
  for (const char* party : {"sender1", "lender", "sender", "creator", "advertiser", "address"}) {
    if (check.unsigned_record.contains(party)) {
      first_party = party;
      break;
    }
  }
  check.signature_valid =
      verifies(check.recomputed_hash, text_of(two_party ? "signature1" : "signature"),
               registered_key_for(check.unsigned_record, first_party, registered, wallet_public_key));
  if (two_party) {
    const std::string second_party = check.unsigned_record.contains("sender2") ? "sender2" : "borrower";
    check.second_signature_valid =
        verifies(check.recomputed_hash, text_of("signature2"),
                 registered_key_for(check.unsigned_record, second_party, registered, wallet_public_key));
  }
  return check;
}

std::vector<RecordedRequest> FakeNode::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so a test can go through it while workers keep adding.
  return requests_;
}

bool FakeNode::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // `count` is the total since the node was made, not the number of new requests. Returns false
  // when the scaled limit passes first.
  return request_arrived_.wait_for(lock, scaled(limit), [&] { return requests_.size() >= count; });
}

void FakeNode::accept_loop() {
  while (!stopping_.load()) {
    pollfd entry{listener_, POLLIN, 0};
    // Wakes every 50 ms at the latest, so that a stop is noticed with no wallet connecting.
    if (::poll(&entry, 1, 50) <= 0) continue;
    const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0) continue;
    // Turns off the delay that gathers small sends, so the pieces of the trickle scenarios leave
    // as they are written.
    const int one = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++connections_;
    std::lock_guard lock(mutex_);
    // Listed before the worker starts, under the mutex its `finish` also takes, so the worker
    // cannot try to remove an entry that is not there yet.
    open_connections_.push_back(descriptor);
    // Shared by the thread and its Worker entry, so the flag stays valid for the thread when the
    // container moves or erases that entry.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([this, descriptor, done] {
                                serve(descriptor);
                                done->store(true);
                              }),
                              done});
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        // Joining with the mutex held cannot deadlock: the flag is set after serve has returned,
        // when the worker has no more need of the mutex.
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Builds marker, signature and key in that order, with each faulty scenario spoiling one of the
// three. It takes no lock, since it reads members set in the constructor, and serve calls it with
// the mutex already held.
Bytes FakeNode::signed_answer(HandshakeScenario scenario) const {
  Bytes answer(kNetworkMarker.begin(), kNetworkMarker.end());
  if (scenario == HandshakeScenario::wrong_marker) answer = {0x00, 0x01};
  Bytes signature = signature_;
  // The exclusive-or with a nonzero value is certain to change the byte.
  if (scenario == HandshakeScenario::bad_signature) signature[10] ^= 0x55;
  answer.insert(answer.end(), signature.begin(), signature.end());
  const Bytes key = scenario == HandshakeScenario::bad_key ? Bytes(kPublicKeySize, 0x09) : public_key_;
  answer.insert(answer.end(), key.begin(), key.end());
  return answer;
}

void FakeNode::serve(int descriptor) {
  HandshakeScenario handshake;
  ReplyScenario reply_scenario;
  std::chrono::milliseconds pause;
  {
    std::lock_guard lock(mutex_);
    handshake = handshake_;
    reply_scenario = reply_scenario_;
    pause = trickle_pause_;
  }
  RecordedRequest record;
  receive(descriptor, record.handshake, kHandshakeMessageSize, Clock::now() + scaled(std::chrono::seconds(30)),
          std::nullopt, stopping_);
  record.handshake_valid = verify_wallet_handshake(record.handshake);
  // The key is recorded even from a handshake that failed its checks, as long as enough bytes
  // came.
  if (record.handshake.size() >= 2 + kSignatureSize + kPublicKeySize) {
    record.wallet_public_key =
        hex_encode(std::span<const std::uint8_t>(record.handshake.data() + 2 + kSignatureSize, kPublicKeySize));
  }
  // Done before the answer goes out, so a wallet that has its answer can rely on its key being
  // known to later signature checks.
  if (record.handshake_valid) register_public_key(record.wallet_public_key);

  auto finish = [&] {
    ::shutdown(descriptor, SHUT_RDWR);
    // Removing and closing happen under one lock. Otherwise the destructor could shut down a
    // descriptor number that was already closed and given to something else.
    std::lock_guard lock(mutex_);
    open_connections_.erase(std::remove(open_connections_.begin(), open_connections_.end(), descriptor),
                            open_connections_.end());
    ::close(descriptor);
  };

  const std::string error_text = "error: node refused the handshake\n";
  // Scenarios that return from this switch end the connection without reading a request, so they
  // add nothing to requests().
  switch (handshake) {
    case HandshakeScenario::error_text_then_close:
      send_all(descriptor, Bytes(error_text.begin(), error_text.end()));
      return finish();
    case HandshakeScenario::error_text_keep_open:
      send_all(descriptor, Bytes(error_text.begin(), error_text.end()));
      hold_open(descriptor, stopping_);
      return finish();
    case HandshakeScenario::busy_notice_padded: {
      Bytes notice(kNodeBusyNotice.begin(), kNodeBusyNotice.end());
      // Filled with zeros to the size of a full answer, so a wallet waiting for that many bytes
      // gets them.
      notice.resize(kHandshakeAnswerSize, 0);
      send_all(descriptor, notice);
      hold_open(descriptor, stopping_);
      return finish();
    }
    case HandshakeScenario::close_silently: return finish();
    case HandshakeScenario::stall: hold_open(descriptor, stopping_); return finish();
    case HandshakeScenario::garbage: {
      Bytes garbage(100);
      // The bytes run from 0x80 to 0xBF, for instance 0x86 at index 10, so the garbage holds no
      // ASCII text.
      for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(0x80 + (i * 7) % 0x40);
      garbage[0] = 0xFF;
      send_all(descriptor, garbage);
      return finish();
    }
    case HandshakeScenario::wrong_marker:
    case HandshakeScenario::bad_key:
    case HandshakeScenario::bad_signature:
      send_all(descriptor, signed_answer(handshake));
      // The connection stays open, so the wallet has to refuse the answer by its content and not
      // because of a close.
      hold_open(descriptor, stopping_);
      return finish();
    case HandshakeScenario::trickle: {
      const Bytes answer = signed_answer(handshake);
      for (std::size_t offset = 0; offset < answer.size() && !stopping_; offset += 600) {
        const std::size_t end = std::min(answer.size(), offset + 600);
        send_all(descriptor, Bytes(answer.begin() + offset, answer.begin() + end));
        std::this_thread::sleep_for(pause);
      }
      break;
    }
    case HandshakeScenario::normal:
      // With attached_to_answer the answer is held back here and sent below together with the
      // reply.
      if (reply_scenario != ReplyScenario::attached_to_answer) send_all(descriptor, signed_answer(handshake));
      break;
  }

  Bytes request;
  Bytes attached;
  if (reply_scenario == ReplyScenario::attached_to_answer) {
    // Answer and reply go out together before the request is read: the wallet must leave the
    // bytes beyond the answer on the connection for the reply.
    std::lock_guard lock(mutex_);
    attached = signed_answer(handshake);
    // No request has been read yet, so the reply is taken from the one set for code 2, or is empty
    // when there is none. Responders are not asked.
    const auto found = replies_.find(2);
    const Bytes frame = reply_frame(found == replies_.end() ? Bytes() : found->second);
    attached.insert(attached.end(), frame.begin(), frame.end());
  }
  if (!attached.empty()) send_all(descriptor, attached);
  receive_request(descriptor, request, Clock::now() + scaled(std::chrono::seconds(30)), stopping_);
  // Without a full code and id there is no request to record.
  if (request.size() < 4) return finish();
  record.code = request[0];
  // The id has three bytes, low byte first: 01 02 00 is 513.
  record.request_id = static_cast<std::uint32_t>(request[1]) | (static_cast<std::uint32_t>(request[2]) << 8) |
                      (static_cast<std::uint32_t>(request[3]) << 16);
  record.payload.assign(request.begin() + 4, request.end());
  RegisteredKeys registered;
  {
    std::lock_guard lock(mutex_);
    // A copy, so the signature checks below run without holding up other connections.
    registered = registered_keys_;
  }
  if (record.code == kRequestBroadcastTransaction) {
    record.broadcast = check_broadcast_payload(record.payload, record.wallet_public_key, registered);
  }

  Bytes payload;
  std::function<Bytes(const RecordedRequest&)> respond;
  {
    std::lock_guard lock(mutex_);
    // A reply that was set comes first, then the computed answer to a signature check. A responder
    // found below replaces either, and with none of the three the reply is an empty payload.
    const auto found = replies_.find(record.code);
    if (found != replies_.end()) {
      payload = found->second;
    } else if (record.code == kRequestSignatureCheck) {
      const std::string answer = signature_check_answer(record.payload, registered);
      payload.assign(answer.begin(), answer.end());
    }
    if (const auto responder = responders_.find(record.code); responder != responders_.end()) respond = responder->second;
    if (const auto scenario = code_reply_scenarios_.find(record.code);
        scenario != code_reply_scenarios_.end() && reply_scenario != ReplyScenario::attached_to_answer) {
      reply_scenario = scenario->second;
    }
    // Recorded before any normal reply is sent, so a test whose wallet has its reply finds the
    // request in requests().
    requests_.push_back(record);
  }
  if (respond) payload = respond(record);
  // Comes after the responder has run, so a slow responder also delays waking a test in
  // wait_for_requests.
  request_arrived_.notify_all();
  {
    std::unique_lock lock(mutex_);
    // A stop ends the wait too; otherwise the destructor would wait forever for a worker whose
    // reply is still held.
    replies_released_.wait(lock, [&] { return stopping_.load() || !held_codes_.contains(record.code); });
  }

  const Bytes frame = reply_frame(payload);
  switch (reply_scenario) {
    case ReplyScenario::normal: send_all(descriptor, frame); break;
    case ReplyScenario::attached_to_answer: break;
    case ReplyScenario::stall_before_header: hold_open(descriptor, stopping_); break;
    case ReplyScenario::stall_in_payload: {
      Bytes head(frame.begin(), frame.begin() + 8);
      Bytes announce = head;
      // Announces ten bytes more than follow, for instance 15 for a payload of five, so the wallet
      // is left waiting inside the payload.
      store_little_endian<std::uint32_t>(announce.data() + 4, static_cast<std::uint32_t>(payload.size() + 10));
      send_all(descriptor, announce);
      send_all(descriptor, payload);
      hold_open(descriptor, stopping_);
      break;
    }
    // Sends the four fixed bytes and closes before the length, so the wallet gets half of the
    // 8-byte head.
    case ReplyScenario::close_after_header: send_all(descriptor, Bytes(frame.begin(), frame.begin() + 4)); break;
    case ReplyScenario::oversized_length: {
      Bytes head(frame.begin(), frame.begin() + 8);
      // One more than the largest payload allowed. No payload follows, so the wallet has to refuse
      // on the length alone.
      store_little_endian<std::uint32_t>(head.data() + 4, kLargestReplyPayload + 1);
      send_all(descriptor, head);
      hold_open(descriptor, stopping_);
      break;
    }
    case ReplyScenario::trickle:
      // Pieces of three bytes split even the fixed bytes and the length field, so the wallet must
      // put the head together from several reads.
      for (std::size_t offset = 0; offset < frame.size() && !stopping_; offset += 3) {
        const std::size_t end = std::min(frame.size(), offset + 3);
        send_all(descriptor, Bytes(frame.begin() + offset, frame.begin() + end));
        std::this_thread::sleep_for(pause);
      }
      break;
    case ReplyScenario::extra_after_reply: {
      // The length field still covers the payload alone, which leaves five bytes beyond the
      // announced end.
      Bytes extended = frame;
      extended.insert(extended.end(), {'e', 'x', 't', 'r', 'a'});
      send_all(descriptor, extended);
      break;
    }
  }
  finish();
}

}  // namespace qv::testing
