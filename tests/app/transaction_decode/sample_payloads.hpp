// Every decoded kind as the tests know it independently of the decoder: whole payload
// length, error prefix and the offset and message of each address field. `sample_payload`
// builds a valid payload of a kind: zero bytes everywhere (zero integers, NUL texts, a
// false bool) except valid address forms in the address fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

// One row of the table in `decoded_kinds`. `whole_length` counts from the type code to the last
// byte and includes the signatures: a transfer is 84 bytes of fields and one 666-byte signature,
// 750 in all.
struct DecodedKindFacts {
  std::uint8_t type_code;
  std::size_t whole_length;
  // Ends in a colon and a space, so a field's message can be appended to it as it stands.
  const char* error_prefix;
};

// The table is built at the first call and lives until the program ends, so references into it
// stay valid. The storage value kinds, 107 aside, are 783 bytes plus the value's width: kind 105
// has 8 bytes and comes to 791.
inline const std::vector<DecodedKindFacts>& decoded_kinds() {
  static const std::vector<DecodedKindFacts> kinds = {
      {0, 49, "Failed to decode genesis transaction: "},
      {1, 13, "Failed to decode rewards transaction: "},
      {2, 750, "Failed to decode transfer transaction: "},
      {3, 725, "Failed to decode token creation transaction: "},
      {4, 922, "Failed to decode NFT creation transaction: "},
      {5, 861, "Failed to decode marketing transaction: "},
      {6, 1471, "Failed to decode swap transaction: "},
      {7, 1492, "Failed to decode loan contract transaction: "},
      {8, 781, "Failed to decode loan payment transaction: "},
      {9, 733, "Failed to decode collateral claim transaction: "},
      {10, 728, "Failed to decode burn transaction: "},
      {11, 724, "Failed to decode token issue transaction: "},
      {12, 723, "Failed to decode vanity transaction: "},
      {100, 701, "Failed to decode storage key transaction: "},
      {101, 784, "Failed to decode storage bool transaction: "},
      {102, 784, "Failed to decode storage u8 transaction: "},
      {103, 785, "Failed to decode storage u16 transaction: "},
      {104, 787, "Failed to decode storage u32 transaction: "},
      {105, 791, "Failed to decode storage u64 transaction: "},
      {106, 799, "Failed to decode storage u128 transaction: "},
      {107, 995, "Failed to decode storage string transaction: "},
      {108, 784, "Failed to decode storage i8 transaction: "},
      {109, 785, "Failed to decode storage i16 transaction: "},
      {110, 787, "Failed to decode storage i32 transaction: "},
      {111, 791, "Failed to decode storage i64 transaction: "},
      {112, 799, "Failed to decode storage i128 transaction: "},
      {113, 783, "Failed to decode storage delete transaction: "},
  };
  return kinds;
}

// Answers a reference into the static table, found by scanning it.
inline const DecodedKindFacts& kind_facts(std::uint8_t type_code) {
  for (const DecodedKindFacts& kind : decoded_kinds()) {
    if (kind.type_code == type_code) return kind;
  }
  // An unknown code stops the test here, before a payload of a made-up length can be built from
  // it.
  throw std::out_of_range("no such decoded kind");
}

// A kind has one row for each of its address fields: two for 2, 6, 7 and 12, none for 0 and 1.
struct AddressFieldFacts {
  std::uint8_t type_code;
  std::size_t offset;  // from the start of the payload (type code at 0)
  // The message alone, without the kind's error prefix.
  const char* message;
  bool vanity;
};

// Value width of the storage value kinds 101 to 112.
inline std::size_t storage_value_width(std::uint8_t type_code) {
  switch (type_code) {
    case 101: case 102: case 108: return 1;
    case 103: case 109: return 2;
    case 104: case 110: return 4;
    case 105: case 111: return 8;
    case 106: case 112: return 16;
    case 107: return 180;
    // Any other code has no value bytes.
    default: return 0;
  }
}

// The lambda runs once, when the static is first initialised, because the rows of the storage
// value kinds are computed and not listed.
inline const std::vector<AddressFieldFacts>& address_fields() {
  static const std::vector<AddressFieldFacts> fields = [] {
    std::vector<AddressFieldFacts> list = {
        {2, 32, "Invalid sender short address bytes", false},
        {2, 54, "Invalid receiver short address bytes", false},
        {3, 5, "Invalid creator short address bytes", false},
        {4, 5, "Invalid creator short address bytes", false},
        {5, 165, "Invalid advertiser short address bytes", false},
        {6, 63, "Invalid sender1 short address bytes", false},
        {6, 85, "Invalid sender2 short address bytes", false},
        {7, 28, "Invalid lender short address bytes", false},
        {7, 79, "Invalid borrower short address bytes", false},
        {8, 45, "Invalid payer short address bytes", false},
        {9, 37, "Invalid collateral claimant short address bytes", false},
        {10, 5, "Invalid burn short address bytes", false},
        {11, 5, "Invalid issue-token creator short address bytes", false},
        {12, 5, "Invalid sender short address bytes", false},
        {12, 27, "Invalid vanity short address bytes", true},
        {100, 5, "Invalid storage key short address bytes", false},
        {113, 87, "Invalid delete-key short address bytes", false},
    };
    // The value starts at byte 87 and the address follows it, so its offset moves with the width:
    // 88 for kind 101, 103 for kind 106, 267 for kind 107.
    for (std::uint8_t code = 101; code <= 112; ++code) {
      list.push_back({code, 87 + storage_value_width(code), "Invalid storage value short address bytes", false});
    }
    return list;
  }();
  return fields;
}

// A valid address form at `offset`: 20 body bytes, '.', network byte 2.
inline void put_address(std::vector<std::uint8_t>& payload, std::size_t offset, bool vanity) {
  // A vanity name is right-aligned: 15 spaces, then "aaaaa". The caller must leave 22 bytes from
  // `offset`, since nothing here checks the bounds.
  for (std::size_t i = 0; i < 20; ++i) payload[offset + i] = vanity ? (i < 15 ? ' ' : 'a') : 0x5a;
  payload[offset + 20] = '.';
  payload[offset + 21] = 2;
}

// Throws through `kind_facts` for a code outside the table. The signature bytes stay zero too, so
// the payload has a valid layout but no real signature.
inline std::vector<std::uint8_t> sample_payload(std::uint8_t type_code) {
  std::vector<std::uint8_t> payload(kind_facts(type_code).whole_length, 0);
  payload[0] = type_code;
  // Kinds 0 and 1 match no row and keep zeros after their type code.
  for (const AddressFieldFacts& field : address_fields()) {
    if (field.type_code == type_code) put_address(payload, field.offset, field.vanity);
  }
  return payload;
}

}  // namespace qv::test
