// Address resolution, token issue rights and the loan contract loader, through the fake node.
#include <gtest/gtest.h>

#include "app/node/node_fixture.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"
#include "wallet_app/wallet_state.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {
namespace {

// Drives address resolution and the token issue lookup against the fake node of the fixture. A
// test stores a reply under a request code, waits for the lookup's task, then compares the value
// or error and often the bytes the node recorded. Code 45 answers vanity names and code 35 token
// details. A wallet locked by one step stays locked for the next, so the order of steps within a
// test matters.
constexpr std::string_view kOther = "00112233445566778899aabbccddeeff00112233.vqzt";

// The result is dereferenced without a check, so canonical must already be a valid vanity form,
// leading spaces included.
Bytes vanity_request_bytes(std::string_view canonical) {
  auto bytes = Wallet::vanity_address_to_bytes(canonical);
  return Bytes(bytes->begin(), bytes->end());
}

TEST_F(NodeTest, ShortAddressesResolveWithoutTheNode) {
  const std::string upper = "00112233445566778899AABBCCDDEEFF00112233.VQZT";
  EXPECT_EQ(wait_for_task(resolve_transaction_address(state, "", "  " + upper + "\n", "Receiver")).value(), kOther);
  // The rows are one hex digit short, a name with a digit, a name without suffix, nothing at all,
  // and a suffix in mixed case; the all-capital suffix above passes.
  for (const char* bad : {"00112233445566778899aabbccddeeff0011223.vqzt", "name2.vqzt", "alice", "",
                          "00112233445566778899aabbccddeeff00112233.Vqzt"}) {
    EXPECT_EQ(wait_for_task(resolve_transaction_address(state, "", bad, "Receiver")).error(),
              "Receiver must be a valid short or vanity address.")
        << bad;
  }
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(NodeTest, VanityAddressesAreAskedAsTheirCanonicalForm) {
  node.set_reply_text(45, " 00112233445566778899AABBCCDDEEFF00112233.VQZT \n");
  EXPECT_EQ(wait_for_task(resolve_transaction_address(state, node.address(), "  Alice . VQZT ", "Receiver")).value(),
            kOther);
  const auto requests = node.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 45);
  // The name is lowercased, loses its inner blanks and is padded with spaces on the left before it
  // is encoded.
  EXPECT_EQ(requests[0].payload, vanity_request_bytes("               alice.vqzt"));

  struct Case {
    Bytes reply;
    std::string error;
  };
  // NUL bytes are not white space, so trimming leaves them and the address fails.
  const std::string padded_with_nul = std::string(kOther) + std::string(3, '\0');
  // An empty reply means not registered, but three blanks count as an invalid address, so
  // emptiness is judged before trimming.
  const Case cases[] = {
      {Bytes{}, "Counterparty vanity address is not registered."},
      {bytes_of("   "), "Counterparty vanity lookup returned an invalid short address."},
      {bytes_of("not an address"), "Counterparty vanity lookup returned an invalid short address."},
      {bytes_of(padded_with_nul), "Counterparty vanity lookup returned an invalid short address."},
      {bytes_of("error: vanity index offline "), "error: vanity index offline"},
  };
  for (const Case& c : cases) {
    node.set_reply(45, c.reply);
    EXPECT_EQ(wait_for_task(resolve_transaction_address(state, node.address(), "alice.vqzt", "Counterparty")).error(),
              c.error);
  }
  EXPECT_EQ(wait_for_task(resolve_transaction_address(state, " ", "alice.vqzt", "Borrower")).error(),
            "Broadcast node cannot be empty.");
  // Error 111 is the Linux number for a refused connection, so the expected text holds on that
  // platform.
  EXPECT_EQ(wait_for_task(resolve_transaction_address(state, closed_port_address(), "alice.vqzt", "Borrower")).error(),
            "Vanity address lookup failed: Connection refused (os error 111)");
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(wait_for_task(resolve_transaction_address(state, node.address(), "alice.vqzt", "Borrower")).error(),
            "No wallet is loaded.");
}

Bytes token_details(std::string_view creator, std::uint8_t cap) {
  // The creator starts at offset 47, zeros fill up to offset 81, and the cap flag there ends the
  // reply at 82 bytes.
  Bytes reply(47, 0);
  auto address = Wallet::short_address_to_bytes(creator);
  reply.insert(reply.end(), address->begin(), address->end());
  reply.resize(81, 0);
  reply.push_back(cap);
  return reply;
}

TEST_F(NodeTest, IssueTokenDetailsOfTheActiveWallet) {
  node.set_reply(35, token_details(wallet.wallet.short_address, 0));
  auto details = wait_for_task(lookup_issue_token_details(state, node.address(), "  GoLd 7 "));
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->ticker, "gold7");
  EXPECT_EQ(details->creator, wallet.wallet.short_address);
  EXPECT_FALSE(details->hard_limit);
  EXPECT_TRUE(details->eligible);
  EXPECT_EQ(details->reason, "Additional issuance is allowed.");
  EXPECT_EQ(node.requests().back().code, 35);
  EXPECT_EQ(node.requests().back().payload, bytes_of("gold7          "));

  // Another wallet's capped token: the creator sentence, and the cap still reported.
  node.set_reply(35, token_details(kOther, 1));
  details = wait_for_task(lookup_issue_token_details(state, node.address(), "gold"));
  ASSERT_TRUE(details) << details.error();
  EXPECT_TRUE(details->hard_limit);
  EXPECT_FALSE(details->eligible);
  EXPECT_EQ(details->reason, "Only the original token creator can issue more tokens.");

  // Seventy zero bytes reach past the creator field, yet the zeros there do not form an address.
  node.set_reply(35, Bytes(70, 0));
  EXPECT_EQ(wait_for_task(lookup_issue_token_details(state, node.address(), "gold")).error(),
            "Token details response contained an invalid creator.");
  node.set_reply_text(35, "error: unknown token");
  EXPECT_EQ(wait_for_task(lookup_issue_token_details(state, node.address(), "gold")).error(), "error: unknown token");
}

TEST_F(NodeTest, IssueTokenDetailsChecksTheTickerFirst) {
  // Locking first shows the order of checks: ticker, then node text, then wallet.
  ASSERT_TRUE(lock_wallet(state));
  for (const char* bad : {"go-ld", "ab", "abcdefghijklmnop", ""}) {
    EXPECT_EQ(wait_for_task(lookup_issue_token_details(state, "", bad)).error(),
              "Token ticker must normalize to 3-15 alphanumeric characters.")
        << bad;
  }
  EXPECT_EQ(wait_for_task(lookup_issue_token_details(state, "", "gold")).error(), "Broadcast node cannot be empty.");
  EXPECT_EQ(wait_for_task(lookup_issue_token_details(state, node.address(), "gold")).error(), "No wallet is loaded.");
  EXPECT_EQ(node.connection_count(), 0u);
}

}  // namespace
}  // namespace qv::testing
