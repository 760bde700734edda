/*
 * Checks vanity addresses from what a user types to the stored bytes and back. Typed text first
 * goes through a lenient step that trims white space, lowers the case and pads the name with
 * spaces on the left to 20 characters. The wallet conversions after it are strict: they expect the
 * padded form and a suffix in a single case. The byte form is the 20-byte name, a dot and the
 * network number.
 */
#include "wallets/vanity.hpp"

#include <gtest/gtest.h>

#include "wallets/wallet.hpp"

namespace qv {
namespace {

// The canonical form: 15 spaces and 5 letters fill the 20 places of the name, and the suffix
// brings the length to 25.
const std::string kAlice = std::string(15, ' ') + "alice.vqzt";

// Only a view of the caller's characters; the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(VanityInput, CanonicalisesWhatAUserTypes) {
  // White space around the name and the suffix is dropped, including the non-ASCII U+00A0 and
  // U+3000. The first of these literals is split because a hexadecimal escape would otherwise run
  // on into the letter a.
  for (std::string_view typed : std::initializer_list<std::string_view>{"alice.vqzt", "ALICE.vqzt", "Alice.VqZt", "  alice  .  vqzt  ",
                                 "\xc2\xa0" "alice.vqzt\xe3\x80\x80", "\talice\t.vqzt\n"}) {
    EXPECT_EQ(canonical_vanity_address_input(typed), kAlice) << typed;
  }
  const auto main_network = canonical_vanity_address_input("Bob.VQZ");
  ASSERT_TRUE(main_network);
  EXPECT_EQ(*main_network, std::string(17, ' ') + "bob.vqz");
  EXPECT_EQ(main_network->size(), 24u);
  EXPECT_EQ(kAlice.size(), 25u);
  // A name of 20 letters fills the field, so no padding is added; 21 letters are refused below.
  EXPECT_EQ(canonical_vanity_address_input("abcdefghijklmnopqrst.vqzt"), "abcdefghijklmnopqrst.vqzt");
}

TEST(VanityInput, RefusedTexts) {
  for (std::string_view typed : std::initializer_list<std::string_view>{"abcdefghijklmnopqrstu.vqzt", ".vqzt", "al1ce.vqzt", "alice", "al.ice.vqzt",
                                 "al-ice.vqzt", "al ice.vqzt", "alice.btc", "alice.", "", "caf\xc3\xa9.vqzt"}) {
    EXPECT_FALSE(canonical_vanity_address_input(typed)) << typed;
  }
}

TEST(VanityField, SanitizesTwentyByteFields) {
  const std::string field = std::string(15, ' ') + "AlIcE";
  const auto clean = Wallet::sanitize_vanity_address_bytes(bytes_of(field));
  ASSERT_TRUE(clean);
  EXPECT_EQ(std::string(clean->begin(), clean->end()), std::string(15, ' ') + "alice");

  // Any leading ASCII white space is accepted and kept as it stands.
  const std::string tabs = "\t\t\v\f\r\n" + std::string(9, ' ') + "alice";
  // The text is 6 control characters, 9 spaces and 5 letters, exactly 20 bytes.
  const auto kept = Wallet::sanitize_vanity_address_bytes(bytes_of(tabs));
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::string(kept->begin(), kept->end()), tabs);

  // The last text gives its length explicitly, because a plain literal would end at the zero byte
  // and lose it.
  for (const std::string& bad : std::initializer_list<std::string>{
           std::string(20, ' '),                    // no letters
           std::string(14, ' ') + "alice ",         // space after the letters
           std::string(13, ' ') + "al ice",         // space between them
           std::string(15, ' ') + "al1ce",
           std::string(14, ' ') + "alic\xc3\xa9",   // byte above 0x7F
           std::string(16, ' ') + "alice",          // 21 bytes
           std::string(14, ' ') + "alice",          // 19 bytes
           std::string(14, ' ') + std::string("alice\0", 6),
       }) {
    EXPECT_FALSE(Wallet::sanitize_vanity_address_bytes(bytes_of(bad))) << testing::PrintToString(bad);
  }
}

TEST(VanityAddress, TextToBytesAndBack) {
  const auto bytes = Wallet::vanity_address_to_bytes(kAlice);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 20), std::string(15, ' ') + "alice");
  EXPECT_EQ((*bytes)[20], '.');
  EXPECT_EQ((*bytes)[21], 2);
  EXPECT_EQ(Wallet::vanity_address_to_bytes(std::string(15, ' ') + "ALICE.VQZT"), bytes);
  EXPECT_EQ(Wallet::bytes_to_vanity_address(*bytes), kAlice);

  const auto main_network = Wallet::vanity_address_to_bytes(std::string(17, ' ') + "bob.VQZ");
  ASSERT_TRUE(main_network);
  EXPECT_EQ((*main_network)[21], 1);
  EXPECT_EQ(Wallet::bytes_to_vanity_address(*main_network), std::string(17, ' ') + "bob.vqz");

  const std::string tabs = std::string(15, '\t') + "alice.vqzt";
  // Leading tabs pass through both directions unchanged, so the padding is not rewritten as
  // spaces.
  EXPECT_EQ(Wallet::bytes_to_vanity_address(*Wallet::vanity_address_to_bytes(tabs)), tabs);
}

TEST(VanityAddress, RefusedForms) {
  // The strict form refuses what the typed form allows: a name without padding and a suffix in
  // mixed case. One extra space in front makes the name 21 characters long.
  for (const std::string& text : std::initializer_list<std::string>{std::string("alice.vqzt"), std::string(15, ' ') + "alice.VqZt",
                                  std::string(15, ' ') + "alice", std::string(15, ' ') + "alice.btc",
                                  " " + kAlice}) {
    EXPECT_FALSE(Wallet::vanity_address_to_bytes(text)) << text;
  }
  auto bytes = *Wallet::vanity_address_to_bytes(kAlice);
  // Each copy changes a single byte of a valid address, so that byte alone causes the refusal.
  auto other_network = bytes;
  other_network[21] = 3;
  EXPECT_FALSE(Wallet::bytes_to_vanity_address(other_network));
  auto no_dot = bytes;
  no_dot[20] = ' ';
  EXPECT_FALSE(Wallet::bytes_to_vanity_address(no_dot));
  auto digit = bytes;
  digit[19] = '1';
  EXPECT_FALSE(Wallet::bytes_to_vanity_address(digit));
}

TEST(VanityAddress, NormalizeToShortAddress) {
  EXPECT_EQ(Wallet::normalize_to_short_address("00112233445566778899AABBCCDDEEFF01234567.VQZT"),
            "00112233445566778899aabbccddeeff01234567.vqzt");
  // Both kinds of address go through the same call: short ones come back as lowercase hexadecimal,
  // padded vanity ones in lowercase with the padding kept.
  EXPECT_EQ(Wallet::normalize_to_short_address(std::string(15, ' ') + "ALICE.vqzt"), kAlice);
  // No padding is added here, so typed text has to pass through canonical_vanity_address_input
  // first.
  EXPECT_FALSE(Wallet::normalize_to_short_address("alice.vqzt"));
  EXPECT_FALSE(Wallet::normalize_to_short_address(""));
}

}  // namespace
}  // namespace qv
