// Where the GUI's settings.ini lives, and its creation from the template on a first start.
//
// Creation asks public IP-echo services over HTTPS for the machine's public address (the
// template's PUBLIC_IP), so a first start without network access fails, writes no file and
// is tried again by the next command. A file that exists is never rewritten here.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv {

// The built-in node that a new file names and that reading falls back to without nodes.
extern const char* const kDefaultBroadcastNode;

// The IP-echo services, asked one after the other until one answers with an address.
struct IpEchoServices {
  std::vector<std::string> urls;
  std::chrono::milliseconds timeout{3000};
  // Extra trusted certificates (PEM file) on top of the system's; used by tests that run a
  // loopback HTTPS server with their own CA. Verification stays on.
  std::optional<std::filesystem::path> extra_ca_file;
};

// The five public services of the program, in their fixed order.
IpEchoServices default_ip_echo_services();

// The settings file path: the recorded/SETTINGS_PATH path when something exists there,
// else settings.ini beside the executable, else in the working folder.
Result<std::filesystem::path> gui_settings_path();

// Makes sure the settings file exists (creating it from the template when missing) and
// records its path for both settings readers.
Status ensure_gui_settings_file();
Status ensure_gui_settings_file(const IpEchoServices& services);
// The same for a given settings file path (the located one in the two forms above).
Status ensure_gui_settings_file_at(const std::filesystem::path& path, const IpEchoServices& services);

// The trimmed answer of the first service whose body is an IPv4 or IPv6 address.
Result<std::string> lookup_public_ip_from_services(const IpEchoServices& services);

// The text of a new settings file: `runtime_folder` (with '/' separators) is R, `public_ip`
// is A, and `database_password` goes into both database sections.
std::string gui_settings_template(std::string_view runtime_folder, std::string_view public_ip,
                                  std::string_view database_password);

// The lock held by every creation and every save of the settings file in this process.
std::mutex& gui_settings_file_mutex();

}  // namespace qv
