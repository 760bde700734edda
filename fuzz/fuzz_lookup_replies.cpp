// The fixed-layout lookup replies on arbitrary bytes: token and NFT lists (and their sorts),
// token details, collateral status and a transaction looked up by id.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lookups/list_orderings.hpp"
#include "lookups/lookup_replies.hpp"
#include "lookups/registry_replies.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  if (auto tokens = qv::parse_token_list_response(payload)) qv::sort_token_list(*tokens);
  if (auto nfts = qv::parse_nft_list_response(payload)) qv::sort_nft_list(*nfts);
  if (auto details = qv::parse_token_details_reply(payload)) {
    (void)qv::issue_token_eligibility(*details, details->creator);
  }
  (void)qv::parse_collateral_status_reply(payload);
  if (auto found = qv::parse_transaction_lookup_reply(payload)) (void)qv::decode_transaction_json(found->transaction);
  return 0;
}
