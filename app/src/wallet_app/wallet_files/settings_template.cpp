/*
 * Finds the GUI's settings.ini and, when it is missing, creates it with a looked-up public IP and
 * a random database password. ensure_gui_settings_file resolves the path and hands it to
 * ensure_gui_settings_file_at, which checks for the file, takes the mutex, checks again, makes the
 * folders, gathers the two values and writes the finished template in one step. Each successful
 * exit records the path through set_settings_path. A failed IP lookup or password leaves no
 * settings file, so a later call starts over.
 */
#include "wallet_app/wallet_files/settings_template.hpp"

#include <arpa/inet.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/os_error.hpp"
#include "config/settings_location.hpp"
#include "platform/http.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/wallet_files/ini_text.hpp"

namespace qv {

const char* const kDefaultBroadcastNode = "seed1.quorvantelis.network:50050";

namespace {

// The body of an IP-echo answer is a few dozen bytes; anything larger is not an address.
constexpr std::size_t kIpEchoBodyLimit = 4096;

// Declared ahead because path_text uses it before its definition.
std::string lossy_utf8(std::string_view bytes);

bool is_ip_address(const std::string& text) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms. The parsed bytes are
  // discarded, as only the verdict matters; a host name or an address with a port is refused.
  std::array<unsigned char, 16> buffer{};
  return ::inet_pton(AF_INET, text.c_str(), buffer.data()) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), buffer.data()) == 1;
}

std::string key_line(std::string_view key, std::string_view value, bool quoted) {
  std::string line(key);
  // Pads the key so that the equals signs line up. WALLET_NAME gets nine spaces, while
  // UNBROADCAST_TRANSACTIONS, at 24 characters, is left as it is.
  if (line.size() < 20) line.append(20 - line.size(), ' ');
  line += " = ";
  if (quoted) {
    line += '"';
    line += value;
    line += '"';
  } else {
    line += value;
  }
  line += '\n';
  return line;
}

// 16 bytes from the operating system, as 32 lowercase hexadecimal digits.
Result<std::string> random_database_password() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each round
    // asks only for the part still unfilled.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) {
    // Each byte gives two digits, high half first, so 0x0A becomes "0a" and the length stays at
    // 32.
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::string path_text(const std::filesystem::path& path) {
  std::string text = lossy_utf8(path.native());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// Copies well-formed UTF-8 unchanged and replaces each byte that does not start a valid sequence
// with U+FFFD, so the result is valid UTF-8 for any input.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The lead byte decides the sequence length. A stray continuation byte or a byte from 0xF8 up
    // gets 0, which marks it invalid.
    std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // The bounds test stops a sequence cut off at the end of the input from being read past its
    // last byte.
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    }
    if (valid && length > 1) {
      // Reject overlong forms, surrogates and values above U+10FFFF.
      std::uint32_t cp = b & (0x7F >> length);
      // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
      // 0x20AC.
      for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      // Indexed by sequence length: the smallest value that needs that many bytes. C0 80 decodes
      // to 0, below 0x80, and is refused as overlong.
      static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = cp >= kMinimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Advancing by one byte lets decoding resume at the next valid character. A truncated E2 82
      // therefore yields two replacement characters.
      i += 1;
    }
  }
  return out;
}

std::optional<std::filesystem::path> executable_folder() {
  std::error_code error;
  // The link names the running program whatever the working directory is. If it cannot be read,
  // the caller falls back to the working directory.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

bool something_exists(const std::filesystem::path& path) {
  std::error_code error;
  // The left operand must run first because it sets error. symlink_status does not follow links,
  // so a dangling link counts as existing; a path that cannot be inspected counts as absent.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

}  // namespace

// One mutex for the whole process, created on first use. It is not recursive, so a caller holding
// it must not enter ensure_gui_settings_file_at while the file is missing.
std::mutex& gui_settings_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

IpEchoServices default_ip_echo_services() {
  IpEchoServices services;
  services.urls = {
      "https://api.ipify.org",
      "https://icanhazip.com",
      "https://ifconfig.me",
      "https://ipinfo.io/ip",
      "https://checkip.amazonaws.com",
  };
  return services;
}

Result<std::filesystem::path> gui_settings_path() {
  // A recorded path counts only while something exists there. Otherwise the file belongs beside
  // the executable, and in the working directory only when the executable's folder is unknown.
  if (const auto recorded = settings_path_override(); recorded && something_exists(*recorded)) return *recorded;
  if (const auto folder = executable_folder()) return *folder / "settings.ini";
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  if (error) return fail("Unable to resolve current directory", os_error_text(error.value()));
  return working / "settings.ini";
}

Result<std::string> lookup_public_ip_from_services(const IpEchoServices& services) {
  HttpRequestOptions options;
  options.timeout = services.timeout;
  options.max_body_bytes = kIpEchoBodyLimit;
  options.extra_ca_file = services.extra_ca_file;
  options.max_redirects = 0;
  for (const std::string& url : services.urls) {
    auto response = http_get(url, options);
    // A service that fails, or whose answer is not a bare address, only moves the search on to the
    // next URL. The first valid address wins, so list order is preference order.
    if (!response) continue;
    // The services answer ASCII; a body in another charset could not hold an address anyway.
    const std::string body = lossy_utf8(response->body);
    // inet_pton accepts no surrounding white space, so a line feed after the address has to go
    // before the check.
    const std::string trimmed(trim_ini_whitespace(body));
    if (is_ip_address(trimmed)) return trimmed;
  }
  return fail("Unable to determine public IP from any service.");
}

std::string gui_settings_template(std::string_view runtime_folder, std::string_view public_ip,
                                  std::string_view database_password) {
  const std::string r(runtime_folder);
  std::string text = "; Auto-generated by Quorvantelis Wallet GUI.\n";
  text += "\n[Paths]\n";
  text += key_line("BLOCK_PATH", r + "/blocks", true);
  text += key_line("TORRENT_PATH", r + "/torrents", true);
  text += key_line("DB_PATH", r + "/state", true);
  text += key_line("BALANCE_SHEET", r + "/balance_sheet", true);
  text += key_line("LOG_PATH", r + "/logs", true);
  text += key_line("WALLET_PATH", r + "/wallets", true);
  text += key_line("UNBROADCAST_TRANSACTIONS", r + "/unbroadcast", true);
  text += key_line("ADDRESS_BOOK", r + "/address_book", true);
  text += key_line("WALLET_NAME", "gui.wallet", true);
  text += "\n[Settings]\n";
  text += key_line("LOG_LEVEL", "info", true);
  text += key_line("PUBLIC_IP", public_ip, true);
  text += key_line("LISTEN_IP", "0.0.0.0", true);
  text += key_line("RPC_PORT", "50050", true);
  text += key_line("TESTNET_RPC_PORT", "50053", true);
  text += key_line("INCOMING_CONNECTIONS", "1", true);
  text += key_line("OUTGOING_CONNECTIONS", "1", true);
  text += key_line("VALIDATOR", "false", true);
  text += key_line("THREADS", "1", true);
  text += "\n[Piggyback]\n";
  text += key_line("PIGGYBACK_1", kDefaultBroadcastNode, true);
  // Both database sections receive the same user, password and database name. Their values are
  // written without quotes, unlike those of the sections above.
  for (const char* section : {"Postgres-Testnet", "Postgres"}) {
    text += "\n[";
    text += section;
    text += "]\n";
    text += key_line("host", "127.0.0.1", false);
    text += key_line("port", "5432", false);
    text += key_line("user", "quorvantelis_gui", false);
    text += key_line("password", database_password, false);
    text += key_line("dbname", "quorvantelis_gui", false);
  }
  return text;
}

Status ensure_gui_settings_file() { return ensure_gui_settings_file(default_ip_echo_services()); }

Status ensure_gui_settings_file(const IpEchoServices& services) {
  auto path = gui_settings_path();
  if (!path) return tl::unexpected(path.error());
  return ensure_gui_settings_file_at(*path, services);
}

Status ensure_gui_settings_file_at(const std::filesystem::path& settings_path, const IpEchoServices& services) {
  const std::filesystem::path* path = &settings_path;
  // This first check takes no lock, so calls made once the file exists do not wait behind a
  // creation in progress.
  if (something_exists(*path)) {
    set_settings_path(*path);
    return {};
  }
  // Two commands that both find the file missing must not both write it: the second one
  // waits here and then finds the first one's file.
  std::lock_guard lock(gui_settings_file_mutex());
  if (something_exists(*path)) {
    set_settings_path(*path);
    return {};
  }
  const std::filesystem::path folder = path->parent_path();
  // A bare file name has no parent path and is refused here.
  if (folder.empty()) return fail("Unable to resolve settings directory.");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("Unable to create settings directory", os_error_text(error.value()));
  auto root = gui_wallet_root();
  if (!root) return tl::unexpected(root.error());
  // The data paths in the template all lie under this folder. Only the folder itself is created
  // here, not the subfolders the template names.
  const std::filesystem::path runtime = *root / "gui-runtime";
  std::filesystem::create_directories(runtime, error);
  if (error) return fail("Unable to create GUI runtime directory", os_error_text(error.value()));

  // The lookup runs with the mutex held, so a second command that also found the file missing
  // waits for the network requests as well.
  auto public_ip = lookup_public_ip_from_services(services);
  if (!public_ip) return tl::unexpected(public_ip.error());
  auto password = random_database_password();
  if (!password) return fail("Unable to write GUI settings.ini", password.error());
  const std::string text = gui_settings_template(path_text(runtime), *public_ip, *password);
  // The file holds a database password: readable by its owner only. Never replaces a file
  // that appeared meanwhile (another process).
  auto created = create_file_atomically(*path, text, 0600);
  if (!created) return fail("Unable to write GUI settings.ini", created.error());
  set_settings_path(*path);
  return {};
}

}  // namespace qv
