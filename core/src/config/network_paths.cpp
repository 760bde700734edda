/*
 * Builds the network's names and folders by loading the settings and putting the network name
 * under each configured path; a failed load returns the error and no partial record.
 */
#include "config/network_paths.hpp"

#include "common/text.hpp"
#include "config/settings.hpp"

namespace qv {

Result<NetworkPaths> block_extension_and_paths() {
  NetworkPaths paths;
  paths.ticker = pad_right("VQZT", 15);
  paths.block_extension = "vqzt";
  paths.network = "testnet";
  auto settings = Settings::load();
  if (!settings) return fail("Failed to load settings", settings.error());
  paths.torrent_folder = join_path_text(settings->torrent_path, paths.network);
  // With the wallet path "/w" and the name "a.dat" this gives "/w/testnet/a.dat"; a name that
  // starts with "/" replaces the whole folder part.
  paths.wallet_file = join_path_text(join_path_text(settings->wallet_path, paths.network), settings->wallet_name);
  paths.block_folder = join_path_text(settings->block_path, paths.network);
  paths.db_folder = join_path_text(settings->db_path, paths.network);
  paths.balance_sheet_folder = join_path_text(settings->balance_sheet, paths.network);
  paths.log_folder = join_path_text(settings->log_path, paths.network);
  return paths;
}

}  // namespace qv
