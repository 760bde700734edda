// Create NFT (type 4): creates a standalone NFT or an NFT collection.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_CREATE_NFT_FIELDS(FIELD)                                                       \
  FIELD(std::uint32_t, time)                                                              \
  FIELD(std::string, creator)          /* short address of the signer */                  \
  FIELD(std::uint8_t, series)          /* 0 standalone, 1 collection */                   \
  FIELD(std::uint8_t, ownership_type)  /* 0 indivisible, 1 fractional */                  \
  FIELD(std::string, nft_name)         /* padded asset identifier, 15 bytes */            \
  FIELD(std::string, item_ipfs)        /* IPFS identifier, space-filled to 100 bytes */   \
  FIELD(std::uint32_t, count)          /* 1 standalone, 2 or more for a collection */     \
  FIELD(std::string, desc)             /* description, space-filled to 100 bytes */       \
  FIELD(std::uint64_t, txfee)

struct UnsignedCreateNftTransaction {
  QV_UNSIGNED_RECORD(UnsignedCreateNftTransaction, QV_CREATE_NFT_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct CreateNftTransaction {
  QV_SIGNED_RECORD(CreateNftTransaction, UnsignedCreateNftTransaction, "unsigned_create_nft", QV_SIGNATURE_TEXT)
  // 922 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
