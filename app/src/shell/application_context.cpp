#include "shell/application_context.hpp"

#include <cmath>

namespace qv {

// The top page's only road to the commands. The commands' message handler exists only in the
// bridge's own script world, and only the top frame runs a script there
// (`kBridgeWorldScript`). That script hands this one, in the page's world, a node of its own
// that no document holds (as the related target of an event on the window, at document start
// before any page script runs), and posts each call's text dispatched on the node to the
// handler; the answer's text comes back as an event on the node. Texts pass between the two
// worlds as they are, uncopied. A handler of the same name in the page's world refuses every
// message, so no other frame, whatever its origin, reaches a command.
//
// A call is sent as the JSON text of {command, payload} and answered with the JSON text of
// {ok, value} or {ok: false, error}, which comes back as the text of the reply's rejection (so
// the window makes no script value of its own); parsing the answer here keeps the keys in the
// order the back end wrote them. Arguments that JSON cannot
// carry (a function, a Symbol, a BigInt, a value that contains itself, more than 64 levels of
// nesting) are refused at once with a text naming the command, instead of a call that never
// settles or loses its name on the way. Rejections are always plain strings.
const char* const kBridgeScript = R"JS((() => {
  'use strict';
  // Between the worlds: each event's detail is "<call number> <text>".
  let node = null;
  const queued = [];
  const waiting = new Map();  // call number -> the settling of its promise with the answer's text
  let lastCall = 0;
  const send = (detail) => node.dispatchEvent(new CustomEvent('qv-call', { detail }));
  const takeNode = (event) => {
    if (node !== null || !event.relatedTarget) return;
    window.removeEventListener('qv-bridge-node', takeNode, true);
    node = event.relatedTarget;
    node.addEventListener('qv-answer', (answer) => {
      const detail = String(answer.detail);
      const space = detail.indexOf(' ');
      const call = Number(detail.slice(0, space));
      const settleCall = waiting.get(call);
      if (settleCall === undefined) return;
      waiting.delete(call);
      settleCall(detail.slice(space + 1));
    });
    for (const detail of queued) send(detail);
    queued.length = 0;
  };
  window.addEventListener('qv-bridge-node', takeNode, true);
  // Whichever world's script runs first, the node is handed over before any page script runs.
  window.dispatchEvent(new Event('qv-bridge-ready'));
  // A promise of the answer's text (the reply's text as the shell gave it).
  const post = (text) => new Promise((resolve) => {
    const call = ++lastCall;
    waiting.set(call, resolve);
    const detail = call + ' ' + text;
    if (node === null) queued.push(detail);
    else send(detail);
  });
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
  // Answers are read without losing a digit: JSON.parse would round an integer beyond 2^53 to
  // a double, so each such integer that stands whole outside a string is quoted first and
  // arrives as its decimal text; fractions, exponents and safe integers stay numbers. Only a
  // text holding a run of 16 digits is looked at again: its candidates are found by one regular
  // expression, and the strings before each are stepped over with indexOf, so the text is
  // scanned once (the strings after the last candidate not at all).
  // A digit run with the character before it (a non-digit is cheaper to start from than each
  // digit; an answer is an object, so its text never begins with a digit).
  const DIGIT_RUN = /\D\d{16,}/g;
  const SAFE_DIGITS = String(Number.MAX_SAFE_INTEGER);
  const exceedsSafe = (digits) => digits.length > SAFE_DIGITS.length || (digits.length === SAFE_DIGITS.length && digits > SAFE_DIGITS);
  // The index just past the string whose contents begin at `from`, or -1 when it never ends.
  const stringEnd = (text, from) => {
    for (;;) {
      const quote = text.indexOf('"', from);
      if (quote < 0) return -1;
      let slash = quote - 1;
      while (text.charCodeAt(slash) === 92) slash -= 1;
      if ((quote - 1 - slash) % 2 === 0) return quote + 1;
      from = quote + 1;
    }
  };
  // Whether the digits from `start` to `end` are a whole integer token (with its minus sign,
  // if any, at `sign`): not a fraction's or an exponent's digits, nor followed by either.
  const wholeInteger = (text, sign, start, end) => {
    const after = text[end];
    if (after === '.' || after === 'e' || after === 'E' || text[start] === '0') return false;
    const before = text[sign - 1];
    return !(before === '.' || before === 'e' || before === 'E' || before === '+' || before === '-');
  };
  const exactParse = (text) => {
    if (!/\D\d{16}/.test(text)) return JSON.parse(text);
    const pieces = [];
    let copied = 0;
    let outside = 0;  // a position that no string spans
    DIGIT_RUN.lastIndex = 0;
    for (let found; (found = DIGIT_RUN.exec(text)) !== null;) {
      const digits = found[0].slice(1);
      const start = found.index + 1;
      const end = start + digits.length;
      let inString = false;
      for (let open = text.indexOf('"', outside); open >= 0 && open < start; open = text.indexOf('"', outside)) {
        const close = stringEnd(text, open + 1);
        if (close < 0) return JSON.parse(text);
        outside = close;
        if (close > start) {
          inString = true;
          break;
        }
      }
      if (inString) {
        DIGIT_RUN.lastIndex = outside;
        continue;
      }
      const sign = text[start - 1] === '-' ? start - 1 : start;
      if (!wholeInteger(text, sign, start, end) || !exceedsSafe(digits)) continue;
      pieces.push(text.slice(copied, sign), '"', text.slice(sign, end), '"');
      copied = end;
    }
    if (copied === 0) return JSON.parse(text);
    pieces.push(text.slice(copied));
    return JSON.parse(pieces.join(''));
  };
  const settle = (text) => {
    let answer;
    try { answer = exactParse(String(text)); } catch (error) { return Promise.reject(String(text)); }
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
    return post(message).then(settle);
  };
  const core = Object.freeze({ invoke });
  // `readJson` is the same reading for JSON texts the page holds itself (the stores' files).
  const readJson = (text) => exactParse(String(text));
  Object.defineProperty(window, '__QV__', { value: Object.freeze({ core, readJson }), enumerable: false, configurable: false, writable: false });
})();)JS";

// Run in the bridge's own script world of the top frame only: the page's world cannot see
// its values, and no other frame runs a script there. It hands the page's bridge script a
// node that no document holds and posts each call's text dispatched on it to the commands'
// handler; the answer goes back as the reply's text, on the node.
const char* const kBridgeWorldScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qvCommands;
  if (!channel) return;
  const node = document.createElement('span');
  const answer = (call, text) => node.dispatchEvent(new CustomEvent('qv-answer', { detail: call + ' ' + String(text) }));
  const reason = (error) => (error && error.message !== undefined ? error.message : error);
  node.addEventListener('qv-call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    const call = detail.slice(0, space);
    let sent;
    try {
      sent = channel.postMessage(detail.slice(space + 1));
    } catch (error) {
      answer(call, reason(error));
      return;
    }
    sent.then((text) => answer(call, text), (error) => answer(call, reason(error)));
  });
  const offer = () => window.dispatchEvent(new MouseEvent('qv-bridge-node', { relatedTarget: node }));
  window.addEventListener('qv-bridge-ready', offer, { once: true });
  offer();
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
  context.bridge_world_script = kBridgeWorldScript;
  return context;
}

}  // namespace qv
