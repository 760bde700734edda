// Flat signed transaction JSON of every kind, with every field at its nominal width, for the
// payload writer's tests.
#pragma once

#include <cstdint>
#include <string>

#include "common/json.hpp"

namespace qv::transaction_fixtures {

// Builds one complete JSON object per transaction type, which a test hands to the payload writer
// as it is or after erasing or replacing members. The functions return a new object on each call,
// so a change made in one test can't reach another. Their longer strings come from shared
// constants already brought to field width, and the tests compare the payload with those same
// constants. storage_value is the common base for entries that carry a storage key; storage_string
// and delete_key rework its result.
inline std::string padded(std::string text, std::size_t width) {
  // resize cuts as well as pads, so a text longer than width would lose its tail. padded("colour",
  // 50) keeps 6 letters and adds 44 spaces.
  text.resize(width, ' ');
  return text;
}

inline std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(unit);
  return text;
}

// 40 hex digits plus a suffix, 45 characters as text but 22 bytes in the payload. Sender and
// receiver differ, so exchanged address fields show up in a test.
inline const std::string kSender = "0123456789abcdef0123456789abcdef01234567.vqzt";
inline const std::string kReceiver = "89abcdef0123456789abcdef0123456789abcdef.vqzt";
// Coin names are 15 characters including the trailing spaces, and the tests compare those spaces
// too.
inline const std::string kBaseCoin = "VQZT           ";
inline const std::string kToken = "TOKEN          ";
// 21 characters, 6 wider than a coin name, as the loan payload expects for its collateral.
inline const std::string kCollateral = "ART_12               ";
inline const std::string kHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// Must stay different from kHash: contract_payment and activation_vote carry both, and equal
// values would hide an exchange of the two.
inline const std::string kContractHash = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
inline const std::string kStorageHash = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
// Two hex digits make one byte, so 666 repeats of "ab" give 1332 digits for a 666-byte field.
inline const std::string kSignature = repeated("ab", 666);
// Differs from kSignature so that the order of the two signatures in swaps and loans can be
// checked.
inline const std::string kOtherSignature = repeated("cd", 666);
inline const std::string kKey = padded("colour", 50);
inline const std::string kText = padded("blue", 180);

// The JSON as the node request writer gets it: parsed from text, so that its integers are
// held the way the JSON reader holds them.
inline Json parsed(const Json& value) { return Json::parse(value.dump()); }

// The timestamp 258 is 0x0102, whose little-endian bytes 02 01 00 00 reveal a wrong byte order.
// The hash member is present in the JSON but has no place in the 750-byte payload.
inline Json transfer() {
  return {{"txtype", 2},       {"timestamp", 258},    {"value", 1},           {"coin", kBaseCoin},
          {"nft_series", 7},   {"sender", kSender},   {"receiver", kReceiver}, {"txfee", 1000},
          {"hash", kHash},     {"signature", kSignature}};
}

// The number is above 4294967295, so a writer that cut it to 32 bits would be caught.
inline Json create_token() {
  return {{"txtype", 3},          {"timestamp", 1700000001}, {"creator", kSender}, {"ticker", kToken},
          {"number", 500000000000}, {"hard_limit", 1},       {"txfee", 100000000}, {"signature", kSignature}};
}

inline Json create_nft() {
  return {{"txtype", 4},           {"timestamp", 1700000002},
          {"creator", kSender},    {"series", 1},
          {"ownership_type", 0},   {"nft_name", kToken},
          {"item_ipfs", padded("bafyitem", 100)}, {"count", 10},
          {"desc", padded("a picture", 100)},    {"txfee", 5000},
          {"signature", kSignature}};
}

// impression is above 127 and impression_value is the largest 16-bit number, so both need unsigned
// fields of one and two bytes.
inline Json marketing() {
  return {{"txtype", 5},
          {"timestamp", 1700000003},
          {"campaign", 42},
          {"ad_type", "text  "},
          {"keyword", padded("wallet", 40)},
          {"displayed", padded("front page", 100)},
          {"impression", 200},
          {"click", 7},
          {"impression_value", 65535},
          {"click_value", 1234},
          {"advertiser", kSender},
          {"txfee", 10},
          {"signature", kSignature}};
}

// Tips, fees and the two sides' values are all different numbers, so a field written in another's
// place can't pass unnoticed.
inline Json swap() {
  return {{"txtype", 6},        {"timestamp", 1700000004}, {"offer_expiration", 1700003604},
          {"ticker1", kBaseCoin}, {"nft_series1", 0},      {"value1", 100},
          {"ticker2", kToken},  {"nft_series2", 3},        {"value2", 1},
          {"sender1", kSender}, {"sender2", kReceiver},    {"tip1", 11},
          {"tip2", 12},         {"txfee1", 2000},          {"txfee2", 3000},
          {"hash", kHash},      {"signature1", kSignature}, {"signature2", kOtherSignature}};
}

// Unlike in transfer and swap, the hash is part of the payload here, placed before the two
// signatures.
inline Json loan_contract() {
  return {{"txtype", 7},           {"timestamp", 1700000005}, {"loan_coin", kBaseCoin},
          {"loan_amount", 1000000}, {"lender", kSender},      {"collateral", kCollateral},
          {"collateral_amount", 1}, {"borrower", kReceiver},  {"payment_period", "m"},
          {"payment_number", 12},  {"payment_amount", 90000}, {"grace_period", 2},
          {"max_late_value", 50000}, {"txfee", 7000},         {"hash", kHash},
          {"signature1", kSignature}, {"signature2", kOtherSignature}};
}

inline Json contract_payment() {
  return {{"txtype", 8},       {"timestamp", 1700000006}, {"payback_amount", 90000}, {"contract_hash", kContractHash},
          {"address", kReceiver}, {"tip", 900},           {"txfee", 100},            {"hash", kHash},
          {"signature", kSignature}};
}

inline Json collateral_claim() {
  return {{"txtype", 9},       {"timestamp", 1700000007}, {"contract_hash", kContractHash},
          {"address", kSender}, {"txfee", 100},           {"signature", kSignature}};
}

inline Json burn() {
  return {{"txtype", 10},     {"timestamp", 1700000008}, {"address", kSender}, {"coin", kToken},
          {"nft_series", 4},  {"value", 25},             {"txfee", 400},       {"signature", kSignature}};
}

// The number is the largest unsigned 64-bit value; the u suffix keeps the literal unsigned, as no
// signed 64-bit type can hold it.
inline Json issue_token() {
  return {{"txtype", 11},  {"timestamp", 1700000009},         {"creator", kSender}, {"ticker", kToken},
          {"number", 18446744073709551615u}, {"txfee", 0}, {"signature", kSignature}};
}

// The name is right-aligned: 15 spaces and "alice" fill 20 characters before the suffix.
inline Json vanity_address() {
  return {{"txtype", 12},  {"timestamp", 1700000010}, {"address", kSender}, {"vanity_address", "               alice.vqzt"},
          {"txfee", 99}, {"signature", kSignature}};
}

inline Json storage_key() {
  return {{"txtype", 100}, {"timestamp", 1700000011}, {"address", kSender}, {"txfee", 500}, {"signature", kSignature}};
}

// value may be a number, a boolean, a string or null, and it is the caller's job to pair it with a
// fitting type.
inline Json storage_value(std::uint8_t type, Json value) {
  return {{"txtype", type}, {"timestamp", 1700000012}, {"storagekey", kStorageHash}, {"key", kKey},
          {"value", std::move(value)}, {"address", kSender}, {"txfee", 3}, {"signature", kSignature}};
}

inline Json storage_string() {
  Json json = storage_value(107, kText);
  // The fee and signature are taken out and added again after previous, so that members are added
  // in payload order. This shows in the dumped text only if Json keeps insertion order.
  json.erase("txfee");
  json.erase("signature");
  json["previous"] = std::string(64, '0');
  json["txfee"] = 3;
  json["signature"] = kSignature;
  return json;
}

inline Json delete_key() {
  // The null only fills the parameter; the member is erased before the object is returned.
  Json json = storage_value(113, nullptr);
  json.erase("value");
  return json;
}

// The governance fixtures name their time member "time", where the others use "timestamp".
inline Json proposal_key() {
  return {{"txtype", 200}, {"time", 1700000013}, {"proposal_hash", kHash}, {"address", kSender}, {"txfee", 6},
          {"signature", kSignature}};
}

inline Json proposal_vote() {
  return {{"txtype", 201}, {"time", 1700000014}, {"proposal_key", kHash}, {"address", kSender}, {"vote", 1},
          {"txfee", 6},    {"signature", kSignature}};
}

// The vote is 0 here and 1 in proposal_vote, so both values are exercised.
inline Json activation_vote() {
  return {{"txtype", 202},
          {"time", 1700000015},
          {"proposal_key", kHash},
          {"development_hash", kContractHash},
          {"development_location", padded("https://example.org/plan", 100)},
          {"address", kSender},
          {"vote", 0},
          {"txfee", 6},
          {"signature", kSignature}};
}

}  // namespace qv::transaction_fixtures
