// The fixed description from which the shell starts the user interface: identity, the one
// window, the window icon and the bridge script placed in every page. Built once at
// start-up and read-only afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct ApplicationContext {
  std::string product_name = "Quorvantelis Wallet";
  std::string version = "0.1.0";
  std::string identifier = "org.quorvantelis.wallet";
  std::string package_name = "quorvantelis-wallet";
  std::string window_label = "main";
  std::string start_page = "index.html";
  int width = 1180;
  int height = 760;
  int min_width = 360;
  int min_height = 620;
  int icon_size = 147;
  std::vector<std::uint8_t> icon_rgba;  // icon_size * icon_size * 4 bytes, rows top to bottom
  std::string bridge_script;        // the page's world of the top frame
  std::string bridge_world_script;  // the bridge's own world of the top frame
};

ApplicationContext build_application_context();

// The script placed in the top frame's page world at document start. It defines window.__QV__.core.invoke
// (command, args): a promise of the command's parsed JSON result, rejected with the
// command's error text as a plain string.
extern const char* const kBridgeScript;

// The script placed in the bridge's own script world of the top frame at document start: it
// carries the page's calls from kBridgeScript to the commands' handler.
extern const char* const kBridgeWorldScript;

// The bridge's own script world: only the top frame runs a script in it.
inline constexpr const char* kBridgeWorldName = "qv-bridge";
// The commands' message handler, which exists in the bridge's world alone.
inline constexpr const char* kCommandsHandlerName = "qvCommands";
// The handler of the page's world, in every frame: it refuses every message.
inline constexpr const char* kBridgeHandlerName = "qvBridge";

}  // namespace qv
