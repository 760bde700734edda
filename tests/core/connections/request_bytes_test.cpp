// The request writer: bytes for every accepted code, and its refusals word for word.
#include "standalone_tools/connections/sending_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex.hpp"
#include "common/json.hpp"
#include "common/skein.hpp"
#include "config/request_codes.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

// The id 0x0A0B0C appears in each expected request as 0c0b0a, low byte first and three bytes long,
// straight after the code byte. head() spells out the same bytes by hand, so changing this number
// means changing that function too.
const RequestId kId = request_id_bytes(0x0A0B0C);
const std::string kBody = "00112233445566778899aabbccddeeff00112233";
const std::string kAddress = kBody + ".vqzt";
// On the wire an address is 22 bytes: the 20 bytes that kBody's 40 hex digits decode to, then 2e,
// the ASCII dot, then one byte for the suffix. 02 stands for vqzt here, and the code 43 case below
// shows 01 for vqz.
const std::string kAddressHex = kBody + "2e02";
const std::string kHash = std::string(64, 'a');
// Two hex digits make one byte, so this decodes to exactly kSignatureSize bytes. Signature fields
// of another size are refused by codes 14 and 25.
const std::string kSignature = std::string(kSignatureSize * 2, '5');

// Bytes that pass the network's public-key rule (header byte and digest byte); not a usable
// key, which the writer does not need.
std::vector<std::uint8_t> key_rule_public_key() {
  std::vector<std::uint8_t> key(kPublicKeySize, 0);
  key[0] = 0x09;
  // The counter changes only bytes 1 and 2: counter 258, which is 0x0102, gives key[1] = 2 and
  // key[2] = 1. A match is the only way out of the loop, so the key rule has to accept at least
  // one of these 65536 patterns.
  for (std::uint32_t counter = 0;; ++counter) {
    key[1] = static_cast<std::uint8_t>(counter);
    key[2] = static_cast<std::uint8_t>(counter >> 8);
    if (Wallet::has_valid_public_key_bytes(key)) return key;
  }
}

// A refusal is turned into text instead of being dereferenced, so a case that should have been
// accepted fails with the writer's own message in the comparison.
std::string request_hex(std::uint64_t code, const std::string& input) {
  auto bytes = build_request_bytes(code, kId, input);
  if (!bytes) return "refused: " + bytes.error();
  return hex_encode(*bytes);
}

// Mirror of request_hex for the refusal table. An input that gets through comes back as "accepted"
// plus its bytes, which cannot equal an expected refusal text.
std::string refusal(std::uint64_t code, const std::string& input) {
  auto bytes = build_request_bytes(code, kId, input);
  return bytes ? "accepted " + hex_encode(*bytes) : bytes.error();
}

// Expected start of a request: the code byte followed by the bytes of kId.
std::string head(std::uint8_t code) { return hex_encode(std::vector<std::uint8_t>{code}) + "0c0b0a"; }
// Padding as it looks in hex, two digits per space: spaces(2) is "2020".
std::string spaces(std::size_t count) { return hex_encode(std::string(count, ' ')); }

// Each case fixes the whole request, head and payload, so a field that moves, grows or changes
// byte order breaks the match. The codes with an empty payload include two with non-empty input, 1
// and 31, to show that such input is dropped rather than refused.
TEST(RequestBytes, EveryAcceptedCodeLaysOutItsPayload) {
  const std::string key_hex = hex_encode(key_rule_public_key());
  struct Case {
    std::uint64_t code;
    std::string input;
    // Holds only what follows the four head bytes; the loop adds the head itself.
    std::string payload_hex;
  };
  // Numbers are written low byte first: "+258" is 0x0102, so code 9 sends 02010000. Token names
  // fill 15 bytes, so "abc" gets 12 spaces and a 20-letter name is cut after the "o". The vanity
  // name of code 45 is padded on the left instead, 15 spaces before "alice". IP addresses take 16
  // bytes, with 12 zero bytes before 1.2.3.4. Data keys fill 50 bytes; " ALL " is trimmed and
  // lowered to "all", while "Key" keeps its capital.
  const std::vector<Case> cases = {
      {1, "ignored", ""},
      {2, "", ""},
      {4, "", ""},
      {5, "", ""},
      {13, "", ""},
      {15, "", ""},
      {18, "", ""},
      {31, "x|y", ""},
      {32, "", ""},
      {39, "", ""},
      {48, "", ""},
      {9, "+258", "02010000"},
      {10, kHash, kHash},
      {12, "4294967295", "ffffffff"},
      {14, kSignature, kSignature},
      {16, kAddress, kAddressHex},
      {17, std::string(64, 'B'), std::string(64, 'b')},
      {23, "00112233445566778899AABBCCDDEEFF00112233.VQZT", kAddressHex},
      {33, kHash, kHash},
      {35, "abc", hex_encode(std::string("abc")) + spaces(12)},
      {35, " abc", hex_encode(std::string(" abc")) + spaces(11)},
      {35, "abcdefghijklmnopqrst", hex_encode(std::string("abcdefghijklmno"))},
      {37, kAddress, kAddressHex},
      {40, kAddress, kAddressHex},
      {43, kBody + ".vqz", kBody + "2e01"},
      {45, "  Alice.VQZT ", spaces(15) + hex_encode(std::string("alice")) + "2e02"},
      {49, kHash, kHash},
      {57, kHash, kHash},
      {25, "hi|" + kAddress + "|" + kSignature, "0200" + hex_encode(std::string("hi")) + kAddressHex + kSignature},
      {26, "1.2.3.4|" + kSignature, std::string(24, '0') + "01020304" + kSignature},
      {27, "::1|" + kSignature, std::string(30, '0') + "01" + kSignature},
      {36, "alpha|+7", hex_encode(std::string("alpha")) + spaces(10) + "07000000"},
      {38, kAddress + "|" + key_hex + "|" + std::string(665 * 2, 'c'), kAddressHex + key_hex + std::string(665 * 2, 'c')},
      {44, kAddress + "|10|20", kAddressHex + "0a000000" + "14000000"},
      {46, kAddress + "|5", kAddressHex + "05000000"},
      {47, kAddress + "|18446744073709551615|1|2", kAddressHex + "ffffffffffffffff" + "01000000" + "02000000"},
      {52, kHash + "| ALL |" + kAddress, kHash + hex_encode(std::string("all")) + spaces(47) + kAddressHex},
      {52, kHash + "|" + std::string(50, 'k') + "|" + kAddress, kHash + hex_encode(std::string(50, 'k')) + kAddressHex},
      {53, kHash + "|Key|" + kAddress + "|02ff", kHash + hex_encode(std::string("Key")) + spaces(47) + kAddressHex + "02ff"},
  };
  // One slot for each possible byte value. The index is not range checked, so the codes in the
  // table above must stay below 256.
  std::vector<bool> covered(256, false);
  for (const Case& c : cases) {
    EXPECT_EQ(request_hex(c.code, c.input), head(static_cast<std::uint8_t>(c.code)) + c.payload_hex)
        << "code " << c.code << " input " << c.input;
    covered[c.code] = true;
  }
  covered[8] = true;  // the transaction broadcast has its own test
  // Walking the accepted list itself means that a code added there without a case here fails. The
  // int cast prints the code as a number, not as a character.
  for (const std::uint8_t code : kAcceptedRequestCodes) EXPECT_TRUE(covered[code]) << "code " << int(code);
}

// The expected bytes come from create_transaction_bytes on the same JSON, so this pins where the
// transaction sits in the request and leaves its inner layout to that function.
TEST(RequestBytes, BroadcastCarriesTheBinaryTransaction) {
  const Json burn = {{"txtype", 10},       {"timestamp", 1700000000}, {"address", kAddress},
                     {"coin", "vqzt           "}, {"nft_series", 0},       {"value", 5},
                     {"txfee", 1000},      {"hash", kHash},           {"signature", kSignature}};
  auto transaction = create_transaction_bytes(burn);
  // Stops here on failure, because the next line dereferences the result.
  ASSERT_TRUE(transaction) << transaction.error();
  // The spaces before the JSON and the newline after it must not alter the request.
  EXPECT_EQ(request_hex(8, "  " + burn.dump() + "\n"), head(8) + hex_encode(*transaction));

  EXPECT_EQ(refusal(8, "{not json"), "Failed to build broadcast request: Invalid JSON format");
  const std::string missing = refusal(8, "{}");
  // Finding the prefix at position 0 means the text starts with it. What follows the prefix is
  // left open here.
  EXPECT_EQ(missing.rfind("Failed to build broadcast request: ", 0), 0u) << missing;
}

// Texts are compared whole, so rewording a message in the writer has to be matched here. Where an
// input has several faults, the expected text also fixes which one is reported.
TEST(RequestBytes, RefusalsAreTheWritersTexts) {
  const std::string key_hex = hex_encode(key_rule_public_key());
  struct Case {
    std::uint64_t code;
    std::string input;
    std::string text;
  };
  // Code 257 would become the accepted code 1 if it were cut to eight bits, so it must be refused
  // with its full number. Hex is judged in steps: 63 digits are odd, 62 are even but give only 31
  // bytes, and "zz" plus 62 digits has the right length but a bad character. "node.example|zz" is
  // refused for its address, not its signature. The 65536-byte message is one more than a two-byte
  // length can hold, and 51 key bytes are one over the limit of 50.
  const std::vector<Case> cases = {
      {0, "", "Unsupported standalone RPC command: 0"},
      {3, "", "Unsupported standalone RPC command: 3"},
      {58, "", "Unsupported standalone RPC command: 58"},
      {257, "", "Unsupported standalone RPC command: 257"},
      {18446744073709551615u, "", "Unsupported standalone RPC command: 18446744073709551615"},
      {9, "-1", "Invalid block number"},
      {9, " 1", "Invalid block number"},
      {12, "4294967296", "Invalid torrent block number"},
      {10, "abc", "Invalid block hash: Odd number of digits"},
      {10, std::string(62, 'a'), "Block hash must decode to 32 bytes"},
      {17, std::string(63, 'a'), "Invalid transaction id: Odd number of digits"},
      {17, std::string(62, 'a'), "Transaction id must decode to 32 bytes"},
      {17, "zz" + std::string(62, 'a'), "Invalid transaction id: Invalid character 'z' at position 0"},
      {33, "", "Contract hash must decode to 32 bytes"},
      {57, std::string(66, 'a'), "Proposal key must decode to 32 bytes"},
      {14, std::string(10, 'a'), "Signature has the wrong byte length"},
      {23, " " + kAddress, "Invalid wallet address"},
      {23, kBody + ".Vqzt", "Invalid wallet address"},
      {23, "          alice.vqzt", "Invalid wallet address"},
      {35, "   ", "Token name cannot be empty"},
      {45, "alice", "Invalid vanity address"},
      {45, "al1ce.vqzt", "Invalid vanity address"},
      {36, "alpha", "NFT lookup input must be name|series"},
      {36, " |1", "NFT name cannot be empty"},
      {36, "alpha|", "Invalid NFT series"},
      {36, "alpha| 1", "Invalid NFT series"},
      {25, std::string(65536, 'm') + "|" + kAddress + "|" + kSignature, "Signed message is too long"},
      {25, "hello", "Invalid signer address"},
      {25, "hi|" + kAddress + "|xy", "Invalid signature: Invalid character 'x' at position 0"},
      {25, "hi|" + kAddress + "|abcd", "Signature has the wrong byte length"},
      {26, "1.2.3.4", "Server owner IP command input must be ip|signature"},
      {27, "node.example|zz", "Invalid IP address"},
      {26, "1.2.3.4|abc", "Invalid signature: Odd number of digits"},
      {38, kAddress + "|" + key_hex, "Wallet registration input must be short|public_key|signature"},
      {38, "nobar", "Wallet registration input must be short|public_key|signature"},
      {38, " " + kAddress + "|" + key_hex + "|00", "Invalid short wallet address"},
      {38, kAddress + "|0|00", "Invalid wallet registration public key: Odd number of digits"},
      {38, kAddress + "|02" + key_hex + "|00", "Invalid wallet registration public key"},
      {38, kAddress + "|" + key_hex + "|0", "Invalid wallet registration signature: Odd number of digits"},
      {44, kAddress + "|1", "Address history input must be address|skip|limit"},
      {44, "x|1|2", "Invalid wallet address"},
      {44, kAddress + "|a|2", "Invalid history skip"},
      {44, kAddress + "|1|", "Invalid history limit"},
      {46, kAddress, "Latest address transactions input must be address|limit"},
      {46, kAddress + "|5|", "Invalid history limit"},
      {47, kAddress + "|1|2|3|", "Marketing campaign history input must be advertiser|campaign|skip|limit"},
      {47, "x|1|2|3", "Invalid advertiser address"},
      {47, kAddress + "|-1|2|3", "Invalid campaign id"},
      {47, kAddress + "|1|x|3", "Invalid campaign history skip"},
      {47, kAddress + "|1|2|4294967296", "Invalid campaign history limit"},
      {52, kHash + "|all", "Storage lookup cost input must be storage_key_hash|data_key_or_all|address"},
      {52, "0|all|" + kAddress, "Invalid storage key hash: Odd number of digits"},
      {52, "00|all|" + kAddress, "Storage key hash must decode to 32 bytes"},
      {52, kHash + "|  |" + kAddress, "Data key cannot be empty. Use all to price every key for this address."},
      {52, kHash + "|" + std::string(51, 'k') + "|" + kAddress, "Data key must be 50 bytes or less"},
      {52, kHash + "|all|x", "Invalid wallet address"},
      {53, kHash + "|all|" + kAddress, "Storage lookup input must be storage_key_hash|data_key_or_all|address|transfer_tx_hex"},
      {53, kHash + "||" + kAddress + "|02", "Data key cannot be empty. Use all to lookup every key for this address."},
      {53, kHash + "|all|" + kAddress + "|0", "Invalid storage lookup transfer transaction hex: Odd number of digits"},
      {53, kHash + "|all|" + kAddress + "|", "Storage lookup payment must be a type 2 transfer transaction"},
      {53, kHash + "|all|" + kAddress + "|03", "Storage lookup payment must be a type 2 transfer transaction"},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters of the input are printed, since one message above runs to 65536
    // bytes.
    EXPECT_EQ(refusal(c.code, c.input), c.text) << "code " << c.code << " input " << c.input.substr(0, 80);
  }
}

}  // namespace
}  // namespace qv
