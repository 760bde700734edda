// Reply parsers and node addressing: lengths, truncations and field decoding.
#include "wallet_app/shared_rpc.hpp"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/little_endian.hpp"
#include "wallet_app/ipfs_path.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters without a terminating zero, so a text reply is exactly as long as its
// literal.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Builds payloads field by field.
struct Payload {
  // The reply built so far. Methods append to it and return the same object, so a chain of calls
  // reads in the order of the fields on the wire.
  Bytes bytes;
  Payload& u8(std::uint8_t v) { bytes.push_back(v); return *this; }
  // Integers go in lowest byte first: u16(300) appends 0x2C, then 0x01.
  Payload& u16(std::uint16_t v) { append_little_endian(bytes, v); return *this; }
  Payload& u32(std::uint32_t v) { append_little_endian(bytes, v); return *this; }
  Payload& u64(std::uint64_t v) { append_little_endian(bytes, v); return *this; }
  // Writes a field of exactly width bytes, padded with blanks or cut off. text("vqzt", 15) gives
  // four letters and eleven blanks, so the fields after it keep their offsets.
  Payload& text(std::string_view t, std::size_t width) {
    Bytes field(width, ' ');
    std::copy(t.begin(), t.begin() + std::min(t.size(), width), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
    return *this;
  }
  Payload& raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
  Payload& fill(std::uint8_t value, std::size_t count) { bytes.insert(bytes.end(), count, value); return *this; }
};

// Forty hex digits, the text form of the 20 bytes that address_bytes puts into a payload.
const std::string kBody = "00112233445566778899aabbccddeeff00112233";
// Builds the 22-byte binary address: 20 bytes read from kBody two digits at a time, a dot, and the
// network byte. The parsers are expected to print network 2 as ".vqzt" and network 1 as ".vqz".
Bytes address_bytes(std::uint8_t network = 2) {
  Bytes out;
  for (std::size_t i = 0; i < 40; i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(kBody.substr(i, 2), nullptr, 16)));
  out.push_back('.');
  out.push_back(network);
  return out;
}

// Here an error result means that the node reported an error. Only lower-case "error:" with its
// colon counts, after trimming; any other reply, even an empty one, passes through as success.
TEST(ParseErrorResponse, TrimmedLowercasePrefixOnly) {
  EXPECT_EQ(parse_error_response(text_bytes("  error: no such address\n")).error(), "error: no such address");
  EXPECT_EQ(parse_error_response(text_bytes("error:")).error(), "error:");
  EXPECT_TRUE(parse_error_response(text_bytes("Error: capital")));
  EXPECT_TRUE(parse_error_response(text_bytes("error")));
  EXPECT_TRUE(parse_error_response({}));
  // Every parser that tests for it gives the same text.
  const Bytes error = text_bytes("  error: no such address\n");
  EXPECT_EQ(parse_network_info_response(error).error(), "error: no such address");
  EXPECT_EQ(parse_latest_transaction_response(error).error(), "error: no such address");
  EXPECT_EQ(parse_marketing_campaign_response(error).error(), "error: no such address");
  EXPECT_EQ(parse_token_catalog_response(error).error(), "error: no such address");
}

// The prefix has no length field, so its size follows from the total: 12 bytes stand before it (1
// + 7 + 4) and 28 after it (4 + 8 + 4 + 4 + 8). A reply of 41 bytes therefore leaves one byte for
// "Q".
TEST(ParseNetworkInfo, FieldsFromBothEnds) {
  auto make = [](std::string_view prefix) {
    // At least one byte is reserved for the prefix, so even an empty one would give a reply of 41
    // bytes, the shortest that is parsed.
    return Payload{}.u8(3).text("testnet", 7).u32(1700000000).text(prefix, std::max<std::size_t>(prefix.size(), 1))
        .u32(12345).u64(99).u32(7).u32(8).u64(18446744073709551615u).bytes;
  };
  auto one = parse_network_info_response(make("Q"));
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->version, 3);
  EXPECT_EQ(one->network, "testnet");
  EXPECT_EQ(one->time, 1700000000u);
  EXPECT_EQ(one->wallet_prefix, "Q");
  EXPECT_EQ(one->height, 12345u);
  EXPECT_EQ(one->next_block_difficulty, 99u);
  EXPECT_EQ(one->total_block_transactions, 7u);
  EXPECT_EQ(one->total_mempool_transactions, 8u);
  EXPECT_EQ(one->largest_tx_fee, 18446744073709551615u);
  EXPECT_EQ(make("Q").size(), 41u);
  // Six bytes of prefix make the reply 46 bytes long, and the blanks around the name are trimmed.
  EXPECT_EQ(parse_network_info_response(make(" vqzt "))->wallet_prefix, "vqzt");

  // Replies of up to 40 bytes cannot hold the fields and are treated as a message from the node.
  // Blanks trim to nothing, so the length error is given; zero bytes are not trimmed and come back
  // as the text.
  EXPECT_EQ(parse_network_info_response(Bytes(40, ' ')).error(), "Network info response had an unexpected byte length.");
  EXPECT_EQ(parse_network_info_response(Bytes(40, 0)).error(), std::string(40, '\0'));
  EXPECT_EQ(parse_network_info_response(text_bytes("node is syncing")).error(), "node is syncing");

  // From offset 2, five bytes leave three for a u32 and nine leave seven for a u64, one short each
  // time. A failed read must leave the cursor where it was.
  std::size_t cursor = 2;
  EXPECT_EQ(read_network_u32(Bytes(5, 0), cursor).error(), "Network info response ended while reading u32.");
  EXPECT_EQ(read_network_u64(Bytes(9, 0), cursor).error(), "Network info response ended while reading u64.");
  EXPECT_EQ(cursor, 2u);
}

// A record is a 15-byte asset, a 4-byte series and an 8-byte balance. An empty reply is a valid
// empty list, not an error.
TEST(ParseBalance, RecordsOfTwentySevenBytes) {
  EXPECT_TRUE(parse_balance_response({})->empty());
  Payload two;
  // The asset field is 13 bytes of padded text plus two zero bytes, before the name here and after
  // it in the next record. Both blanks and zeros have to be stripped to get "vqzt" and "alpha".
  two.raw({0, 0}).text("vqzt", 13).u32(0).u64(150000000);
  two.text("alpha", 13).raw({0, 0}).u32(7).u64(1);
  auto balances = parse_balance_response(two.bytes);
  ASSERT_TRUE(balances) << balances.error();
  ASSERT_EQ(balances->size(), 2u);
  EXPECT_EQ((*balances)[0].asset, "vqzt");
  // Balances come back as decimal text of the raw integer, with no decimal point put in.
  EXPECT_EQ((*balances)[0].balance, "150000000");
  EXPECT_EQ((*balances)[1].asset, "alpha");
  EXPECT_EQ((*balances)[1].nft_series, 7u);
  EXPECT_EQ(parse_balance_response(text_bytes("no balances\n")).error(), "no balances");
  // 28 is not a multiple of 27, and blanks leave no message to show, so the error names the length
  // instead.
  EXPECT_EQ(parse_balance_response(Bytes(28, ' ')).error(), "Balance response had an unexpected byte length: 28");
}

// Builds one entry. The two size arguments set how many bytes really follow, apart from what the
// length and earnings fields claim; SIZE_MAX means that they agree. This lets a test cut an entry
// short at a chosen place.
Bytes latest_entry(std::uint32_t length, std::uint32_t earnings, std::size_t transaction_bytes = SIZE_MAX,
                   std::size_t earning_bytes = SIZE_MAX) {
  Payload entry;
  entry.fill(0xAB, 32).u32(77).u32(length);
  entry.fill(2, transaction_bytes == SIZE_MAX ? length : transaction_bytes);
  entry.u32(earnings);
  // An explicit earning_bytes stops this loop at once, so an entry can claim 0xFFFFFFFF earnings
  // without building them. A full earning takes 28 bytes: 1 + 15 + 4 + 8.
  for (std::uint32_t i = 0; i < earnings && earning_bytes == SIZE_MAX; ++i) entry.u8(1).text("vqzt", 15).u32(0).u64(5);
  if (earning_bytes != SIZE_MAX) entry.fill(0, earning_bytes);
  return entry.bytes;
}

TEST(ParseLatestTransactions, EntriesAndEveryTruncation) {
  auto with_count = [](std::uint32_t count, const Bytes& rest) { return Payload{}.u32(count).raw(rest).bytes; };
  EXPECT_TRUE(parse_latest_transaction_response(Bytes(4, 0))->empty());
  // A count of zero must be the end of the reply, so a single further byte is refused.
  EXPECT_EQ(parse_latest_transaction_response(Bytes(5, 0)).error(), "Latest transaction response had trailing bytes.");
  EXPECT_EQ(parse_latest_transaction_response(Bytes(3, 0)).error(),
            "Latest transaction response had an unexpected byte length.");

  auto one = parse_latest_transaction_response(with_count(1, latest_entry(3, 2)));
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->size(), 1u);
  std::string txid;
  for (int i = 0; i < 32; ++i) txid += "ab";
  EXPECT_EQ((*one)[0].txid, txid);
  EXPECT_EQ((*one)[0].block_height, 77u);
  // The entry has no type field of its own; the expected 2 is the value that latest_entry fills
  // the transaction bytes with.
  EXPECT_EQ((*one)[0].transaction_type, 2);
  EXPECT_EQ((*one)[0].transaction_bytes, Bytes(3, 2));
  ASSERT_EQ((*one)[0].miner_earnings.size(), 2u);
  EXPECT_EQ((*one)[0].miner_earnings[1].asset, "vqzt");
  EXPECT_EQ((*one)[0].miner_earnings[1].amount, "5");

  // Each row breaks one bound. An entry starts with 40 bytes (32 + 4 + 4), so 39 are too few. A
  // claimed length of 10 meets 9 bytes, the earnings count has 3 of its 4 bytes, and two earnings
  // need 56 bytes but get 55. The first row promises two entries and holds one.
  const std::vector<std::pair<Bytes, std::string>> failures = {
      {with_count(2, latest_entry(3, 0)), "Latest transaction response entry was truncated."},
      {with_count(1, Bytes(39, 0)), "Latest transaction response entry was truncated."},
      {with_count(1, Payload{}.fill(0, 36).u32(10).fill(2, 9).bytes), "Latest transaction payload was truncated."},
      {with_count(1, latest_entry(0, 0)), "Latest transaction payload was empty."},
      {with_count(1, Payload{}.fill(0, 36).u32(1).u8(2).fill(0, 3).bytes),
       "Latest transaction miner earnings count was truncated."},
      {with_count(1, latest_entry(1, 2, SIZE_MAX, 55)), "Latest transaction miner earnings were truncated."},
      // A count the payload cannot hold is refused without reserving anything for it.
      {with_count(1, latest_entry(1, 0xFFFFFFFF, SIZE_MAX, 0)), "Latest transaction miner earnings were truncated."},
      {with_count(0xFFFFFFFF, latest_entry(1, 0)), "Latest transaction response entry was truncated."},
      {with_count(1, Payload{}.raw(latest_entry(1, 0)).u8(0).bytes), "Latest transaction response had trailing bytes."},
  };
  for (const auto& [payload, text] : failures) EXPECT_EQ(parse_latest_transaction_response(payload).error(), text);
}

// The head is five u64 totals and a u32 row count, 44 bytes in all; each row then takes 201 bytes.
// The reply has to match the count exactly.
TEST(ParseMarketingCampaign, HeadAndRows) {
  Payload head;
  head.u64(1).u64(2).u64(3).u64(4).u64(5);
  // Payload(head) appends to a copy, so head keeps its 40 bytes for the cases further down.
  auto empty = parse_marketing_campaign_response(Payload(head).u32(0).bytes);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->total_records, "1");
  EXPECT_EQ(empty->total_click_value, "5");
  EXPECT_TRUE(empty->rows.empty());

  Payload rows = head;
  rows.u32(2);
  rows.u8(1).fill(0xCD, 32).u32(0).u32(1700000000).u64(42).text("social", 6).text("shoes", 40).text("top", 100)
      .u8(1).u8(0).u16(300).u16(65535);
  // The second row takes the other branches: an unlisted status, a nonzero height and a keyword
  // field of zero bytes.
  rows.u8(2).fill(0, 32).u32(9).u32(0).u64(0).text("text", 6).raw(Bytes(40, 0)).text("", 100).u8(0).u8(1).u16(0).u16(0);
  auto parsed = parse_marketing_campaign_response(rows.bytes);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->rows.size(), 2u);
  EXPECT_EQ(parsed->rows[0].status, "Mined");
  // Height 0 is reported as no height at all, while the 9 in the second row is kept.
  EXPECT_FALSE(parsed->rows[0].block_height.has_value());
  EXPECT_EQ(parsed->rows[0].campaign, "42");
  EXPECT_EQ(parsed->rows[0].ad_type, "social");
  EXPECT_EQ(parsed->rows[0].keyword, "shoes");
  EXPECT_EQ(parsed->rows[0].impression_value, 300);
  EXPECT_EQ(parsed->rows[0].click_value, 65535);
  EXPECT_EQ(parsed->rows[1].status, "Unknown");
  EXPECT_EQ(parsed->rows[1].block_height, 9u);
  EXPECT_EQ(parsed->rows[1].keyword, std::string(40, '\0'));  // zero bytes are not white space

  // 43 bytes are one short of the head with its count. From 44 bytes on, a count that does not fit
  // the remaining bytes gives the length error instead, even for the largest count.
  EXPECT_EQ(parse_marketing_campaign_response(Bytes(43, 0)).error(), "Marketing campaign response was truncated.");
  EXPECT_EQ(parse_marketing_campaign_response(Payload(head).u32(1).bytes).error(),
            "Marketing campaign response had an unexpected byte length.");
  EXPECT_EQ(parse_marketing_campaign_response(Payload(head).u32(0xFFFFFFFF).bytes).error(),
            "Marketing campaign response had an unexpected byte length.");
}

// The count on the wire covers all rows, including the one without a ticker, so a count of 3 gives
// two items here.
TEST(ParseTokenCatalog, RowsWithoutTickerAreLeftOut) {
  EXPECT_TRUE(parse_token_catalog_response(Bytes(4, 0))->empty());
  Payload catalog;
  catalog.u32(3);
  auto row = [&](std::string_view ticker, std::uint8_t hard_limit) {
    // A row is 102 bytes: 15 + 32 + 22 + 4 + 8 + 8 + 8 + 4 + 1. The three u64 values differ so
    // that a mix-up of the supply fields shows; the second one, 90, is the current supply.
    catalog.text(ticker, 15).fill(0x11, 32).raw(address_bytes()).u32(5).u64(100).u64(90).u64(10).u32(3).u8(hard_limit);
  };
  row("alpha", 1);
  row("", 1);
  row("beta", 2);
  auto items = parse_token_catalog_response(catalog.bytes);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].ticker, "alpha");
  EXPECT_EQ((*items)[0].creator, kBody + ".vqzt");
  EXPECT_EQ((*items)[0].current_supply, "90");
  EXPECT_TRUE((*items)[0].hard_limit);
  EXPECT_EQ((*items)[1].ticker, "beta");
  // The flag byte 2 does not count as set, so a nonzero test would be too loose here.
  EXPECT_FALSE((*items)[1].hard_limit);
  EXPECT_EQ(parse_token_catalog_response(Bytes(3, 0)).error(), "Token catalog response had an unexpected byte length.");
  EXPECT_EQ(parse_token_catalog_response(Payload{}.u32(0xFFFFFFFF).bytes).error(),
            "Token catalog response row count did not match payload size.");
}

// Builds the fixed head of 199 bytes: 15 + 4 + 32 + 22 + 100 + 22 + 4. Without a holder, its
// address is 22 zero bytes, which the parser turns into an empty string.
Bytes nft_head(std::string_view item_ipfs, std::uint32_t series, std::uint32_t history_count, bool holder = false) {
  return Payload{}.text("alpha", 15).u32(series).fill(0x22, 32).raw(address_bytes())
      .text(item_ipfs, 100).raw(holder ? address_bytes(1) : Bytes(22, 0)).u32(history_count).bytes;
}

TEST(ParseNftDetails, HeadHistoryAndDerivedFields) {
  EXPECT_EQ(parse_nft_details_response(Bytes(198, 0)).error(), "NFT details response was too short.");
  auto bare = parse_nft_details_response(nft_head("ipfs://bafyabc", 0, 5));
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->asset_name, "alpha");
  EXPECT_EQ(bare->metadata_uri, "ipfs://bafyabc");
  EXPECT_EQ(bare->current_holder, "");
  // The count is passed on as the node sent it, while history holds just the entries present in
  // the reply. The two may differ, as with 5 and none here.
  EXPECT_EQ(bare->history_count, 5u);
  EXPECT_TRUE(bare->history.empty());

  Payload full;
  full.raw(nft_head("bafyfolder/", 12, 5, true));
  // A history entry is 109 bytes: 32 + 4 + 1 + 1 + 22 + 22 + 15 + 4 + 8. Both entries carry 4 in
  // the first single byte, so the second one, 2 or 9, decides between "Transfer" and "Unknown".
  full.fill(0x33, 32).u32(10).u8(4).u8(2).raw(Bytes(22, 0)).raw(address_bytes()).text("vqzt", 15).u32(0).u64(9);
  full.fill(0x44, 32).u32(11).u8(4).u8(9).raw(address_bytes()).raw(Bytes(22, 0)).text("", 15).u32(0).u64(0);
  full.fill(0, 108);  // a partial entry at the end is ignored
  auto details = parse_nft_details_response(full.bytes);
  ASSERT_TRUE(details) << details.error();
  // A nonzero series is added to the name and also selects the metadata file; series 0 leaves both
  // as they are.
  EXPECT_EQ(details->asset_name, "alpha_12");
  EXPECT_EQ(details->metadata_uri, "ipfs://bafyfolder/metadata/12.json");
  EXPECT_EQ(details->current_holder, kBody + ".vqz");
  ASSERT_EQ(details->history.size(), 2u);
  EXPECT_EQ(details->history[0].action, "Transfer");
  EXPECT_EQ(details->history[0].from, "");
  EXPECT_EQ(details->history[0].to, kBody + ".vqzt");
  EXPECT_EQ(details->history[0].received_value, "9");
  EXPECT_EQ(details->history[1].action, "Unknown");
  // The boundary itself: 109 zero bytes after the head make one entry, 108 make none.
  EXPECT_EQ(parse_nft_details_response(Payload{}.raw(nft_head("", 0, 0)).fill(0, 109).bytes)->history.size(), 1u);
  EXPECT_EQ(parse_nft_details_response(Payload{}.raw(nft_head("", 0, 0)).fill(0, 108).bytes)->history.size(), 0u);
}

// Web addresses are returned unchanged whatever the series. An IPFS reference loses its leading
// markers, even when they are stacked, and its trailing slashes. A bare content id with a nonzero
// series then gets /metadata/N.json, and a reference with nothing left gives an empty URI.
TEST(NftMetadataUri, FromTheIpfsReference) {
  const std::vector<std::tuple<std::string, std::uint32_t, std::string>> cases = {
      {"https://example.org/m.json", 3, "https://example.org/m.json"},
      {"http://example.org/x", 0, "http://example.org/x"},
      {"ipfs://bafyabc", 0, "ipfs://bafyabc"},
      {"ipfs://bafyabc", 3, "ipfs://bafyabc/metadata/3.json"},
      {"bafyabc/meta.json", 3, "ipfs://bafyabc/meta.json"},
      {"/ipfs/ipfs://bafyabc//", 2, "ipfs://bafyabc/metadata/2.json"},
      {"", 4, ""},
      {"ipfs://", 4, ""},
  };
  for (const auto& [item, series, uri] : cases) EXPECT_EQ(nft_metadata_uri(item, series), uri) << item;
  EXPECT_EQ(normalize_ipfs_path("  ipfs:/ipfs/  "), "");
  EXPECT_EQ(normalize_ipfs_path("ipfs:bafy"), "bafy");
  // The scheme is matched in lower case only, so this text comes back untouched.
  EXPECT_EQ(normalize_ipfs_path("IPFS://bafy"), "IPFS://bafy");
}

TEST(ActiveBroadcastSocket, AddressesPortsAndRefusals) {
  EXPECT_EQ(active_broadcast_socket("127.0.0.1:50050")->to_string(), "127.0.0.1:50050");
  EXPECT_EQ(active_broadcast_socket("[::1]:50050")->to_string(), "[::1]:50050");
  // The last colon separates the port, so an IPv6 address without brackets still splits into ::1
  // and 50050.
  EXPECT_EQ(active_broadcast_socket("::1:50050")->to_string(), "[::1]:50050");
  // Blanks around host and port are dropped, and a leading plus sign is accepted in the number.
  EXPECT_EQ(active_broadcast_socket("  127.0.0.1 :  +50050 ")->to_string(), "127.0.0.1:50050");
  auto local = active_broadcast_socket("localhost:50050");
  ASSERT_TRUE(local) << local.error();
  // Only the port is checked, since localhost may resolve to an IPv4 or an IPv6 address.
  EXPECT_EQ(local->port, 50050);

  // The port is checked before the host is looked up, so the node.example rows get port errors and
  // not resolver errors. 65535 is the largest port that fits.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"", "Broadcast node cannot be empty."},
      {" \t", "Broadcast node cannot be empty."},
      {"node.example", "Broadcast node must include host and port."},
      {"node.example:", "Invalid broadcast node port: cannot parse integer from empty string"},
      {"127.0.0.1:99999", "Invalid broadcast node port: number too large to fit in target type"},
      {"node.example:65536", "Invalid broadcast node port: number too large to fit in target type"},
      {"node.example:-1", "Invalid broadcast node port: invalid digit found in string"},
  };
  for (const auto& [text, error] : refusals) EXPECT_EQ(active_broadcast_socket(text).error(), error) << text;
  auto unresolvable = active_broadcast_socket("no-such-host.invalid:50050");
  ASSERT_FALSE(unresolvable);
  // Compares the beginning only, because the rest of the message depends on the system's resolver.
  // The .invalid domain is reserved and never resolves.
  EXPECT_EQ(unresolvable.error().rfind("Unable to resolve broadcast node: ", 0), 0u) << unresolvable.error();
}

// Run in a freshly started copy of this program (threadsafe death test), which then lives in
// its own mount and network namespaces: /etc/resolv.conf there names a local UDP socket that
// takes queries and never answers, so the system's lookup alone would wait 30 s.
int lookup_against_a_silent_resolver() {
  // Each step that can fail has its own exit code, so the status reported by the death test tells
  // which one it was.
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return 10;
  // Mounts may be shared with the parent namespace. Unless they are made private first, the bind
  // mount over /etc/resolv.conf below could spread to the host.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
  const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0) return 12;
  // Bound but never read, so queries pile up unseen. With no socket on port 53 the kernel would
  // refuse them, and the lookup would fail early with another error.
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 13;
  char resolver[] = "/tmp/qv-silent-resolver-XXXXXX";
  const int file = ::mkstemp(resolver);
  const std::string text = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
  if (file < 0 || ::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 14;
  ::close(file);
  if (::mount(resolver, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return 15;
  // 300 ms is far below the 30 s resolver timeout, so the expected text can only appear when the
  // call applies its own limit.
  auto node = active_broadcast_socket("slow-node.example:50050", std::chrono::milliseconds(300));
  ::unlink(resolver);
  if (node) return 16;
  return node.error() == "Unable to resolve broadcast node: name lookup timed out" ? 0 : 17;
}

// Whether "/" is a mount point of its own. In a chroot it is a folder on a mount outside, and
// that mount cannot be made private from inside, so a bind mount there would reach the host.
bool root_is_a_mount_point() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    // The fifth field of a mountinfo line is the mount point as seen from this process's root. If
    // the file cannot be read, the answer is false and the test is skipped.
    if (fields >> id >> parent >> device >> root >> mount_point && mount_point == "/") return true;
  }
  return false;
}

TEST(ActiveBroadcastSocketDeathTest, NameLookupHasALimit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs private namespaces";
  if (!root_is_a_mount_point()) GTEST_SKIP() << "needs / to be a mount point (not so in a chroot)";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // _Exit leaves without exit handlers or static destructors, so a lookup that is still waiting
  // cannot hold up the end of the child process.
  EXPECT_EXIT(std::_Exit(lookup_against_a_silent_resolver()), ::testing::ExitedWithCode(0), "");
}

// Follows one wallet from none loaded through set_active to lock_wallet. The parts are a copy:
// locking makes later calls fail but does not wipe a key already handed out.
TEST(ActiveWalletRpcParts, CopiesKeysWithTheirGeneration) {
  WalletState state;
  EXPECT_EQ(active_wallet_rpc_parts(state).error(), "No wallet is loaded.");
  ActiveWallet active;
  active.wallet.short_address = kBody + ".vqzt";
  active.wallet.public_key = "pub";
  active.wallet.private_key = SecretString(std::string("priv"));
  ASSERT_TRUE(state.set_active(active));
  auto parts = active_wallet_rpc_parts(state);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->short_address, kBody + ".vqzt");
  EXPECT_EQ(parts->public_key, "pub");
  EXPECT_EQ(parts->private_key.view(), "priv");
  // The first set_active on a fresh state is expected to leave the generation at 2, not 1.
  EXPECT_EQ(parts->generation, 2u);
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(parts->private_key.view(), "priv");  // the caller's copy stays valid
  EXPECT_EQ(active_wallet_rpc_parts(state).error(), "No wallet is loaded.");
}

}  // namespace
}  // namespace qv
