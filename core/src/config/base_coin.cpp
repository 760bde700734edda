/*
 * Derives the padded ticker under a mutex and then hands out views of one static string that is
 * not changed again, with an atomic flag that lets later callers skip the lock.
 */
#include "config/base_coin.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "config/network_paths.hpp"
#include "common/text.hpp"

namespace qv {

Result<std::string_view> basecoin() {
  static std::mutex derivation;
  static std::optional<std::string> ticker;
  static std::atomic<bool> ready{false};
  if (ready.load(std::memory_order_acquire)) return std::string_view(*ticker);
  std::lock_guard lock(derivation);
  if (!ready.load(std::memory_order_relaxed)) {
    auto paths = block_extension_and_paths();
    if (!paths) return fail(paths.error());
    ticker = pad_right(paths->ticker, 15);
    // Set last, so a caller that sees the flag without the lock also sees the stored text.
    ready.store(true, std::memory_order_release);
  }
  return std::string_view(*ticker);
}

}  // namespace qv
