/*
 * Encodes a numbered request with its text input into bytes, then runs one request and reply over
 * a stream the caller supplies. The encoder writes the code, the request id and a payload whose
 * layout depends on the code. Small append helpers add the payload fields in wire order to one
 * shared buffer and report refusals as a status. A helper that fails may leave earlier fields in
 * that buffer, which the encoder then drops. The exchange sends nothing until encoding has
 * succeeded, then reads header, length and payload strictly in that order.
 */
#include "standalone_tools/connections/sending_request.hpp"

#include <string_view>
#include <utility>

#include "common/binary_conversions.hpp"
#include "common/decimal.hpp"
#include "common/hex.hpp"
#include "common/json.hpp"
#include "common/json_parse.hpp"
#include "common/little_endian.hpp"
#include "common/text.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallets/vanity.hpp"
#include "wallets/wallet.hpp"

namespace qv {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kNameFieldWidth = 15;
constexpr std::size_t kDataKeyWidth = 50;

void append(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Text before the first '|' and everything after it.
std::optional<std::pair<std::string_view, std::string_view>> split_first(std::string_view text) {
  // "a|b|c" becomes "a" and "b|c", so callers that need three fields split the remainder again.
  // Further bars stay in the last piece and are left to that field's parser.
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, bar), text.substr(bar + 1)};
}

// Every piece between '|', empty pieces kept.
std::vector<std::string_view> split_all(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t bar = text.find('|');
    // Without another bar, substr with npos takes the whole rest, so the last piece is stored
    // before the return. "a||b" gives three pieces, the middle one empty, and an empty text gives
    // one empty piece. The pieces are views into the input.
    pieces.push_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return pieces;
    text.remove_prefix(bar + 1);
  }
}

// An address field: the 22-byte form of a short address text.
Status append_address(Bytes& out, std::string_view text, std::string_view refusal) {
  // The text is first brought to the short form and then turned into bytes. Either failure is
  // reported with the caller's refusal alone, so the user sees which field was wrong.
  auto normalized = Wallet::normalize_to_short_address(text);
  if (!normalized) return fail(std::string(refusal));
  auto bytes = Wallet::short_address_to_bytes(*normalized);
  if (!bytes) return fail(std::string(refusal));
  append(out, *bytes);
  return {};
}

// Hexadecimal bytes of an exact length; the decoder's complaint follows `refusal` and ": ".
Status append_hex(Bytes& out, std::string_view text, std::size_t length, std::string_view refusal,
                  std::string_view wrong_length) {
  auto bytes = hex_decode(text);
  // Text that does not decode and text that decodes to the wrong size get different messages. The
  // size check also keeps later fields at their expected offsets.
  if (!bytes) return fail(refusal, bytes.error());
  if (bytes->size() != length) return fail(std::string(wrong_length));
  append(out, *bytes);
  return {};
}

// T fixes the width on the wire, so it has to match the field: a 32-bit 300 is written as 2C 01 00
// 00, while a 64-bit one takes eight bytes.
template <typename T>
Status append_decimal(Bytes& out, std::string_view text, std::string_view refusal) {
  auto value = parse_decimal<T>(text);
  if (!value) return fail(std::string(refusal));
  append_little_endian(out, *value);
  return {};
}

// A name field: the untrimmed bytes, cut after byte 15 or padded with spaces to 15.
Status append_name(Bytes& out, std::string_view text, std::string_view empty_refusal) {
  // Trimming serves only the emptiness test. The name " ab" is sent with its leading space, while
  // a name of spaces alone is refused.
  if (trim_white_space(text).empty()) return fail(std::string(empty_refusal));
  append_text(out, pad_right(text.substr(0, kNameFieldWidth), kNameFieldWidth));
  return {};
}

// The data key of a storage lookup: trimmed, "all" in any case becomes "all", at most 50
// bytes, padded with spaces to 50.
Status append_data_key(Bytes& out, std::string_view text, std::string_view empty_refusal) {
  std::string key(trim_white_space(text));
  // The key is trimmed before this comparison, so " All " also becomes "all" and is sent with 47
  // spaces after it. Unlike a name, a key that is too long is refused below, because a cut key
  // would look up a different entry.
  if (equals_ignoring_ascii_case(key, "all")) key = "all";
  if (key.empty()) return fail(std::string(empty_refusal));
  if (key.size() > kDataKeyWidth) return fail(std::string("Data key must be 50 bytes or less"));
  append_text(out, pad_right(key, kDataKeyWidth));
  return {};
}

// A one-field code: which field, and its refusal texts.
enum class Field { u32, hash, signature, address, name, vanity_address };
// `wrong_length` is read only for hash and signature fields; the other kinds report every failure
// with `refusal`.
struct SingleFieldCode {
  std::uint8_t code;
  Field field;
  std::string_view refusal;
  std::string_view wrong_length = {};
};

// append_payload searches this table after the codes without payload and before its switch. A code
// added here is therefore encoded without a new case, provided is_accepted_request_code also
// accepts it.
constexpr SingleFieldCode kSingleFieldCodes[] = {
    {9, Field::u32, "Invalid block number"},
    {10, Field::hash, "Invalid block hash", "Block hash must decode to 32 bytes"},
    {12, Field::u32, "Invalid torrent block number"},
    {14, Field::signature, "Invalid signature", "Signature has the wrong byte length"},
    {16, Field::address, "Invalid wallet address"},
    {17, Field::hash, "Invalid transaction id", "Transaction id must decode to 32 bytes"},
    {23, Field::address, "Invalid wallet address"},
    {33, Field::hash, "Invalid contract hash", "Contract hash must decode to 32 bytes"},
    {35, Field::name, "Token name cannot be empty"},
    {37, Field::address, "Invalid wallet address"},
    {40, Field::address, "Invalid wallet address"},
    {43, Field::address, "Invalid wallet address"},
    {45, Field::vanity_address, "Invalid vanity address"},
    {49, Field::hash, "Invalid contract hash", "Contract hash must decode to 32 bytes"},
    {57, Field::hash, "Invalid proposal key", "Proposal key must decode to 32 bytes"},
};

// For these codes the input is ignored, not refused, and the request ends after the request id.
constexpr std::uint8_t kCodesWithoutPayload[] = {1, 2, 4, 5, 13, 15, 18, 31, 32, 39, 48};

Status append_single_field(Bytes& out, const SingleFieldCode& code, std::string_view input) {
  switch (code.field) {
    case Field::u32: return append_decimal<std::uint32_t>(out, input, code.refusal);
    case Field::hash: return append_hex(out, input, 32, code.refusal, code.wrong_length);
    case Field::signature: return append_hex(out, input, kSignatureSize, code.refusal, code.wrong_length);
    case Field::address: return append_address(out, input, code.refusal);
    case Field::name: return append_name(out, input, code.refusal);
    // A vanity address is made canonical first and has its own byte conversion, so it cannot go
    // through append_address. Both failures give the same refusal.
    case Field::vanity_address: {
      auto canonical = canonical_vanity_address_input(input);
      if (!canonical) return fail(std::string(code.refusal));
      auto bytes = Wallet::vanity_address_to_bytes(*canonical);
      if (!bytes) return fail(std::string(code.refusal));
      append(out, *bytes);
      return {};
    }
  }
  // Reached only if `field` holds none of the listed values; it keeps a result on every path.
  return fail(std::string(code.refusal));
}

Status append_signature_check(Bytes& out, std::string_view input) {
  // At most three pieces, cut at the first two '|'; a missing piece is empty.
  std::string_view pieces[3];
  // "hello|addr|sig" is written as 05 00, the five message bytes, the address and then the
  // signature. The first bar ends the message, so a message cannot contain one.
  const std::size_t first = input.find('|');
  pieces[0] = input.substr(0, first);
  if (first != std::string_view::npos) {
    const std::string_view rest = input.substr(first + 1);
    const std::size_t second = rest.find('|');
    pieces[1] = rest.substr(0, second);
    if (second != std::string_view::npos) pieces[2] = rest.substr(second + 1);
  }
  const std::string_view message = pieces[0];
  // The length travels in 16 bits, so 65,535 bytes is the largest message. Without this check a
  // message of 65,536 bytes would be announced as 0. The message is not trimmed, since a signature
  // covers exact bytes.
  if (message.size() >= 65536) return fail(std::string("Signed message is too long"));
  append_little_endian(out, static_cast<std::uint16_t>(message.size()));
  append_text(out, message);
  if (auto status = append_address(out, pieces[1], "Invalid signer address"); !status) return status;
  return append_hex(out, pieces[2], kSignatureSize, "Invalid signature", "Signature has the wrong byte length");
}

Status append_server_owner_ip(Bytes& out, std::string_view input) {
  auto split = split_first(input);
  if (!split) return fail(std::string("Server owner IP command input must be ip|signature"));
  const std::vector<std::uint8_t> ip = ip_to_binary(split->first);
  // A result of any other size is treated as a bad address, which keeps the signature at a fixed
  // offset behind it.
  if (ip.size() != kIpAddressSize) return fail(std::string("Invalid IP address"));
  append(out, ip);
  return append_hex(out, split->second, kSignatureSize, "Invalid signature", "Signature has the wrong byte length");
}

Status append_nft_details(Bytes& out, std::string_view input) {
  auto split = split_first(input);
  if (!split) return fail(std::string("NFT lookup input must be name|series"));
  // The name field is 15 bytes and the series 4, so "art|7" becomes "art", 12 spaces and 07 00 00
  // 00. The first bar ends the name.
  if (auto status = append_name(out, split->first, "NFT name cannot be empty"); !status) return status;
  return append_decimal<std::uint32_t>(out, split->second, "Invalid NFT series");
}

Status append_wallet_registration(Bytes& out, std::string_view input) {
  constexpr std::string_view shape = "Wallet registration input must be short|public_key|signature";
  auto first = split_first(input);
  if (!first) return fail(std::string(shape));
  auto second = split_first(first->second);
  if (!second) return fail(std::string(shape));
  // The address is converted directly, without the normalizing step of append_address, so the text
  // must already be in the form short_address_to_bytes takes.
  auto address = Wallet::short_address_to_bytes(first->first);
  if (!address) return fail(std::string("Invalid short wallet address"));
  append(out, *address);
  auto public_key = hex_decode(second->first);
  if (!public_key) return fail("Invalid wallet registration public key", public_key.error());
  // Decoding proves only that the text is hexadecimal. This second check applies the key rule that
  // handshake answers must also pass.
  if (!Wallet::has_valid_public_key_bytes(*public_key)) return fail(std::string("Invalid wallet registration public key"));
  append(out, *public_key);
  auto signature = hex_decode(second->second);
  if (!signature) return fail("Invalid wallet registration signature", signature.error());
  append(out, *signature);
  return {};
}

Status append_paged_history(Bytes& out, std::string_view input) {
  constexpr std::string_view shape = "Address history input must be address|skip|limit";
  auto first = split_first(input);
  if (!first) return fail(std::string(shape));
  auto second = split_first(first->second);
  if (!second) return fail(std::string(shape));
  // The payload is 30 bytes: 22 for the address, then 4 each for skip and limit. Swapping the two
  // numbers would still encode without an error, so their order matters.
  if (auto status = append_address(out, first->first, "Invalid wallet address"); !status) return status;
  if (auto status = append_decimal<std::uint32_t>(out, second->first, "Invalid history skip"); !status) return status;
  return append_decimal<std::uint32_t>(out, second->second, "Invalid history limit");
}

Status append_latest_transactions(Bytes& out, std::string_view input) {
  auto split = split_first(input);
  if (!split) return fail(std::string("Latest address transactions input must be address|limit"));
  if (auto status = append_address(out, split->first, "Invalid wallet address"); !status) return status;
  return append_decimal<std::uint32_t>(out, split->second, "Invalid history limit");
}

Status append_marketing_history(Bytes& out, std::string_view input) {
  const auto pieces = split_all(input);
  // The count must be exact, so an extra bar is refused here instead of ending up in the last
  // number.
  if (pieces.size() != 4) {
    return fail(std::string("Marketing campaign history input must be advertiser|campaign|skip|limit"));
  }
  if (auto status = append_address(out, pieces[0], "Invalid advertiser address"); !status) return status;
  // The campaign id is the only 64-bit number among these fields, which makes the payload 22 + 8 +
  // 4 + 4 = 38 bytes.
  if (auto status = append_decimal<std::uint64_t>(out, pieces[1], "Invalid campaign id"); !status) return status;
  if (auto status = append_decimal<std::uint32_t>(out, pieces[2], "Invalid campaign history skip"); !status) {
    return status;
  }
  return append_decimal<std::uint32_t>(out, pieces[3], "Invalid campaign history limit");
}

// Codes 52 (cost) and 53 (lookup with payment).
Status append_storage_lookup(Bytes& out, std::string_view input, bool with_payment) {
  const auto pieces = split_all(input);
  // The exact count also means that a data key cannot contain a bar, as it would add a piece. Each
  // code reports its own input shape.
  if (pieces.size() != (with_payment ? 4u : 3u)) {
    return fail(std::string(with_payment
                                ? "Storage lookup input must be storage_key_hash|data_key_or_all|address|transfer_tx_hex"
                                : "Storage lookup cost input must be storage_key_hash|data_key_or_all|address"));
  }
  if (auto status = append_hex(out, pieces[0], 32, "Invalid storage key hash", "Storage key hash must decode to 32 bytes");
      !status) {
    return status;
  }
  const std::string_view empty_key = with_payment
                                         ? "Data key cannot be empty. Use all to lookup every key for this address."
                                         : "Data key cannot be empty. Use all to price every key for this address.";
  if (auto status = append_data_key(out, pieces[1], empty_key); !status) return status;
  if (auto status = append_address(out, pieces[2], "Invalid wallet address"); !status) return status;
  // A cost request ends here with 32 + 50 + 22 = 104 payload bytes; a paid lookup has the same
  // fields and adds the transfer behind them.
  if (!with_payment) return {};
  auto payment = hex_decode(pieces[3]);
  if (!payment) return fail("Invalid storage lookup transfer transaction hex", payment.error());
  // The emptiness test must come first, because an empty text could leave no first byte to look
  // at. The payment is appended without a length, so it has to remain the last field.
  if (payment->empty() || (*payment)[0] != 2) {
    return fail(std::string("Storage lookup payment must be a type 2 transfer transaction"));
  }
  append(out, *payment);
  return {};
}

Status append_transaction(Bytes& out, std::string_view input) {
  constexpr std::string_view prefix = "Failed to build broadcast request";
  // This input is one JSON document and is never split at bars. Parsing and building failures
  // share the prefix, so both read as a failed broadcast.
  const auto transaction = parse_json(input);
  if (!transaction) return fail(prefix, "Invalid JSON format");
  auto bytes = create_transaction_bytes(*transaction);
  if (!bytes) return fail(prefix, bytes.error());
  append(out, *bytes);
  return {};
}

Status append_payload(Bytes& out, std::uint8_t code, std::string_view input) {
  // The lookup order is this list, the table, then the switch; a code entered in two places would
  // be handled by the first that matches.
  for (const std::uint8_t none : kCodesWithoutPayload) {
    if (code == none) return {};
  }
  for (const SingleFieldCode& single : kSingleFieldCodes) {
    if (code == single.code) return append_single_field(out, single, input);
  }
  switch (code) {
    case 8: return append_transaction(out, input);
    case 25: return append_signature_check(out, input);
    case 26:
    // Codes 26 and 27 share one payload layout and differ only in the code byte already written.
    case 27: return append_server_owner_ip(out, input);
    case 36: return append_nft_details(out, input);
    case 38: return append_wallet_registration(out, input);
    case 44: return append_paged_history(out, input);
    case 46: return append_latest_transactions(out, input);
    case 47: return append_marketing_history(out, input);
    case 52: return append_storage_lookup(out, input, false);
    case 53: return append_storage_lookup(out, input, true);
    // Reached by a code that is_accepted_request_code lets through but that has no encoding in
    // this function.
    default: return fail("Unsupported standalone RPC command: " + std::to_string(code));
  }
}

// Only a timeout gets the caller's wording, which names the step that stalled; other errors keep
// their own text. The request's write uses it too.
std::string read_failure(const IoError& error, std::string_view timed_out) {
  return error.kind == IoError::Kind::timed_out ? std::string(timed_out) : error.text;
}

}  // namespace

Result<std::vector<std::uint8_t>> build_request_bytes(std::uint64_t code, const RequestId& request_id,
                                                      std::string input) {
  // The test sees the full 64-bit value before it is narrowed to one byte; 264, for example, would
  // otherwise be sent as 8.
  if (!is_accepted_request_code(code)) return fail("Unsupported standalone RPC command: " + std::to_string(code));
  Bytes bytes;
  bytes.reserve(4 + input.size());
  bytes.push_back(static_cast<std::uint8_t>(code));
  append(bytes, request_id);
  if (auto status = append_payload(bytes, static_cast<std::uint8_t>(code), input); !status) {
    return fail(status.error());
  }
  return bytes;
}

namespace sending_request {

// A failure after the write has begun can leave the stream in the middle of a request or reply. A
// later request on that stream would then not start at a reply header, so the stream should not be
// reused.
Result<std::vector<std::uint8_t>> request(TcpStream& stream, std::uint64_t code, const RequestId& request_id,
                                          std::string input, const ExchangeLimits& limits) {
  using Clock = TcpStream::Clock;
  auto bytes = build_request_bytes(code, request_id, std::move(input));
  if (!bytes) return fail(bytes.error());
  if (auto written = stream.write_all(*bytes, Clock::now() + limits.write); !written) {
    return fail(read_failure(written.error(), "Timed out writing RPC request"));
  }

  std::array<std::uint8_t, 4> header{};
  if (auto read = stream.read_exact(header, Clock::now() + limits.read); !read) {
    return fail(read_failure(read.error(), "Timed out waiting for RPC reply header"));
  }
  // Header and length are read separately, each with a new deadline, so a timeout message tells
  // which of the two did not arrive.
  std::array<std::uint8_t, 4> length_bytes{};
  if (auto read = stream.read_exact(length_bytes, Clock::now() + limits.read); !read) {
    return fail(read_failure(read.error(), "Timed out waiting for RPC reply length"));
  }
  const std::uint32_t length = load_little_endian<std::uint32_t>(length_bytes.data());
  // The limit is tested before any payload memory is reserved; a reply of exactly the largest size
  // is still accepted.
  if (length > kLargestReplyPayload) {
    return fail("RPC reply payload too large: len=" + std::to_string(length) +
                " max=" + std::to_string(kLargestReplyPayload));
  }

  // The buffer grows with the bytes that actually arrive, never to a length a peer merely
  // announces.
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<std::uint8_t> payload;
  payload.reserve(std::min<std::size_t>(length, kChunk));
  // One deadline covers the whole payload, so many small reads cannot extend it. With a length of
  // 0 the loop is skipped and an empty payload is returned.
  const Clock::time_point deadline = Clock::now() + limits.read;
  while (payload.size() < length) {
    const std::size_t filled = payload.size();
    // For a length of 100,000 the first read asks for 65,536 bytes. If 1,000 arrive, the next asks
    // for 65,536 again, and later ones for no more than is left, so bytes after this reply stay in
    // the stream.
    const std::size_t want = std::min<std::size_t>(length - filled, kChunk);
    payload.resize(filled + want);
    auto count = stream.read_some(std::span(payload).subspan(filled, want), deadline);
    if (!count) return fail(read_failure(count.error(), "Timed out waiting for RPC reply payload"));
    // The peer closed before sending the announced length, so the partial payload is dropped, not
    // returned.
    if (*count == 0) return fail(std::string("early eof"));
    // Shrinking to the bytes received keeps size() as the progress counter. Otherwise the zeros
    // added by the resize above would count as reply data and end the loop early.
    payload.resize(filled + *count);
  }
  return payload;
}

}  // namespace sending_request

}  // namespace qv
