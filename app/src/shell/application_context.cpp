#include "shell/application_context.hpp"

#include <cmath>

namespace qv {

// The page's only road to the commands. A call is sent as the JSON text of {command,
// payload} and answered with the JSON text of {ok, value} or {ok: false, error}, which comes
// back as the text of the reply's rejection (so the window makes no script value of its own);
// parsing the answer here keeps the keys in the order the back end wrote them. Arguments that JSON cannot
// carry (a function, a Symbol, a BigInt, a value that contains itself, more than 64 levels of
// nesting) are refused at once with a text naming the command, instead of a call that never
// settles or loses its name on the way. Rejections are always plain strings.
const char* const kBridgeScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qvBridge;
  if (!channel) return;
  const MAXIMUM_DEPTH = 64;
  const quoted = (text) => (text.length > 100 ? text.slice(0, 100) + '…' : text);
  const refuse = (name, why) => Promise.reject(`Command ${quoted(name)} cannot be sent: its arguments ${why}.`);
  // Why `value` cannot travel as JSON, or null when it can.
  const unsendable = (value, depth, open) => {
    const type = typeof value;
    if (type === 'function') return 'hold a function';
    if (type === 'symbol') return 'hold a Symbol';
    if (type === 'bigint') return 'hold a BigInt';
    if (value === null || type !== 'object') return null;
    if (depth > MAXIMUM_DEPTH) return `are nested deeper than ${MAXIMUM_DEPTH} levels`;
    if (open.has(value)) return 'contain themselves';
    open.add(value);
    // The values in one native call: looking each key up again costs a large object far more.
    for (const item of Object.values(value)) {
      const why = unsendable(item, depth + 1, open);
      if (why !== null) return why;
    }
    open.delete(value);
    return null;
  };
  const settle = (text) => {
    let answer;
    try { answer = JSON.parse(text); } catch (error) { return Promise.reject(String(text)); }
    if (answer && answer.ok === true) return answer.value;
    return Promise.reject(answer && typeof answer.error === 'string' ? answer.error : String(text));
  };
  const invoke = (command, args) => {
    let name;
    let message;
    try {
      name = String(command);
      const payload = args === undefined ? {} : args;
      const why = unsendable(payload, 1, new Set());
      if (why !== null) return refuse(name, why);
      message = JSON.stringify({ command: name, payload });
    } catch (error) {
      return refuse(name === undefined ? '' : name, 'cannot be read' + (error && error.message ? ` (${error.message})` : ''));
    }
    return channel.postMessage(message).then(settle,
        (error) => settle(error && error.message !== undefined ? String(error.message) : String(error)));
  };
  const core = Object.freeze({ invoke });
  Object.defineProperty(window, '__QV__', { value: Object.freeze({ core }), enumerable: false, configurable: false, writable: false });
})();)JS";

namespace {

// The mark: a ring with a short tail at the lower right, in the brand blue on transparent.
std::vector<std::uint8_t> draw_icon(int size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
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
  context.icon_rgba = draw_icon(context.icon_size);
  context.bridge_script = kBridgeScript;
  return context;
}

}  // namespace qv
