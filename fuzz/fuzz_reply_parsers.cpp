// Every reader of a node's reply payload on arbitrary bytes. A node is outside the wallet's
// control: each parser must answer a record or a text, never crash, read out of bounds or
// reserve memory for counts the payload cannot hold.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wallet_app/shared_rpc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  (void)qv::parse_error_response(payload);
  (void)qv::reply_text(payload);
  (void)qv::parse_marketing_text(payload);
  (void)qv::parse_network_info_response(payload);
  (void)qv::parse_balance_response(payload);
  (void)qv::parse_latest_transaction_response(payload);
  (void)qv::parse_marketing_campaign_response(payload);
  (void)qv::parse_token_catalog_response(payload);
  if (auto details = qv::parse_nft_details_response(payload)) {
    (void)qv::nft_metadata_uri(details->metadata_uri, details->series);
  }
  // The field readers from a cursor the first byte places anywhere, past the end included.
  if (size > 0) {
    std::size_t cursor = data[0];
    (void)qv::read_network_u32(payload, cursor);
    (void)qv::read_network_u64(payload, cursor);
  }
  return 0;
}
