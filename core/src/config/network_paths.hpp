// The network this build serves, the test network, and its folders under the configured
// installation paths. Each call loads the core settings afresh.
#pragma once

#include <string>

#include "common/result.hpp"

namespace qv {

struct NetworkPaths {
  std::string ticker;           // "VQZT" padded with spaces to 15
  std::string block_extension;  // "vqzt"
  std::string network;          // "testnet"
  std::string torrent_folder;
  std::string wallet_file;
  std::string block_folder;
  std::string db_folder;
  std::string balance_sheet_folder;
  std::string log_folder;
};

// Fails with "Failed to load settings: <error>".
Result<NetworkPaths> block_extension_and_paths();

}  // namespace qv
