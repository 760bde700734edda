// Genesis (type 0): opens the chain with a message. The wallet never writes one; it only
// shows those a node returns, so the records have their document form and nothing else.
// There is no time field and no signature.
#pragma once

#include "blocks/record.hpp"

namespace qv {

#define QV_GENESIS_FIELDS(FIELD) FIELD(std::string, message)

struct UnsignedGenesisTransaction {
  QV_UNSIGNED_RECORD(UnsignedGenesisTransaction, QV_GENESIS_FIELDS)
};

struct GenesisTransaction {
  QV_SIGNED_RECORD(GenesisTransaction, UnsignedGenesisTransaction, "unsigned", QV_NO_TEXTS)
};

}  // namespace qv
