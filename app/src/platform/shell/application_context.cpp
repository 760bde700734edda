/*
 * Builds the context value that carries the window's icon pixels and the script giving a page its
 * `invoke` call. The icon is computed pixel by pixel rather than loaded, so building the context
 * reads no image file.
 */
#include "platform/shell/application_context.hpp"

#include <cmath>

namespace qv {

// Without a `qvBridge` handler the script returns early and `__QV__` is never defined. `invoke`
// resolves only when the answer's `ok` is exactly true; otherwise it rejects with a string.
const char* const kBridgeScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qvBridge;
  if (!channel) return;
  const invoke = (command, args) => {
    let payload = args === undefined ? {} : args;
    return channel.postMessage({ command: String(command), payload }).then((answer) => {
      if (answer && answer.ok === true) return answer.value;
      return Promise.reject(answer && typeof answer.error === 'string' ? answer.error : String(answer));
    }, (error) => Promise.reject(error && error.message !== undefined ? error.message : String(error)));
  };
  const core = Object.freeze({ invoke });
  Object.defineProperty(window, '__QV__', { value: Object.freeze({ core }), enumerable: false, configurable: false, writable: false });
})();)JS";

namespace {

// The mark: a ring with a short tail at the lower right, in the brand blue on transparent.
std::vector<std::uint8_t> draw_icon(int size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
  // Half a pixel off for even sizes, which keeps the ring symmetric: size 64 spans 0 to 63, centre
  // 31.5.
  const double centre = (size - 1) / 2.0;
  const double outer = size * 0.42;
  const double inner = size * 0.28;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre;
      const double dy = y - centre;
      const double distance = std::sqrt(dx * dx + dy * dy);
      const bool ring = distance <= outer && distance >= inner;
      // The tail: a band along the diagonal from the ring towards the lower right corner.
      const double along = (dx + dy) / std::sqrt(2.0);
      const double across = std::fabs(dx - dy) / std::sqrt(2.0);
      // With y growing downwards, positive `along` points lower right. The tail starts inside the
      // ring's hole, at 0.168 of the size, and is 0.12 wide.
      const bool tail = along > inner * 0.6 && along < size * 0.66 && across < size * 0.06;
      if (!ring && !tail) continue;
      std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      pixel[0] = 36;
      pixel[1] = 91;
      pixel[2] = 143;
      pixel[3] = 255;
    }
  }
  return pixels;
}

}  // namespace

ApplicationContext build_application_context() {
  ApplicationContext context;
  // The pixel count follows the context's own `icon_size`, so the two must change together.
  context.icon_rgba = draw_icon(context.icon_size);
  context.bridge_script = kBridgeScript;
  return context;
}

}  // namespace qv
