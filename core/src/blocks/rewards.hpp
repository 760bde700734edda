// Rewards (type 1): pays a block's mining reward. Like the genesis kind it is only decoded and
// shown, never written, and carries no signature.
#pragma once

#include "blocks/record.hpp"

namespace qv {

#define QV_REWARDS_FIELDS(FIELD)   \
  FIELD(std::uint32_t, timestamp)  \
  FIELD(std::uint64_t, value)      /* atomic units of the base coin */

struct UnsignedRewardsTransaction {
  QV_UNSIGNED_RECORD(UnsignedRewardsTransaction, QV_REWARDS_FIELDS)
};

struct RewardsTransaction {
  QV_SIGNED_RECORD(RewardsTransaction, UnsignedRewardsTransaction, "unsigned", QV_NO_TEXTS)
};

}  // namespace qv
