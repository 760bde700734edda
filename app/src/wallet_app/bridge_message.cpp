#include "wallet_app/bridge_message.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "common/compact_json.hpp"
#include "common/json_parse.hpp"
#include "common/secret.hpp"
#include "common/utf8.hpp"

namespace qv {
namespace {

constexpr std::string_view kNotJsonText = "Command message is not valid JSON.";
constexpr std::string_view kTooDeepText = "Command arguments are nested deeper than 64 levels.";

// Wipes the bytes a string holds or held; used on strings whose content was moved away,
// because a short string's bytes stay in its own inline buffer.
void wipe_string(std::string& text) { secure_wipe(text.data(), text.capacity()); }

enum class Failure { not_json, too_deep };

// Runs `wipe` when the scope is left by a refusal or an exception, not when the value was
// kept (handed on whole).
template <class Wipe>
class WipeUnlessKept {
 public:
  explicit WipeUnlessKept(Wipe wipe) : wipe_(std::move(wipe)) {}
  WipeUnlessKept(const WipeUnlessKept&) = delete;
  WipeUnlessKept& operator=(const WipeUnlessKept&) = delete;
  ~WipeUnlessKept() {
    if (!kept_) wipe_();
  }
  Json keep(Json&& value) {
    kept_ = true;
    return std::move(value);
  }

 private:
  Wipe wipe_;
  bool kept_ = false;
};

class Parser {
 public:
  Parser(std::string_view text, std::size_t maximum_depth) : text_(text), maximum_depth_(maximum_depth) {}

  std::optional<Json> document() {
    auto value = parse_value(0);
    if (!value) return std::nullopt;
    skip_space();
    if (position_ != text_.size()) {
      wipe_json_strings(*value);
      return refuse(Failure::not_json);
    }
    return value;
  }

  Failure failure() const { return failure_; }

 private:
  std::nullopt_t refuse(Failure failure) {
    failure_ = failure;
    return std::nullopt;
  }

  void skip_space() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++position_;
    }
  }

  bool take(char expected) {
    skip_space();
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  std::optional<Json> parse_value(std::size_t depth) {
    skip_space();
    if (position_ >= text_.size()) return refuse(Failure::not_json);
    switch (text_[position_]) {
      case '{':
        return parse_object(depth);
      case '[':
        return parse_array(depth);
      case '"': {
        auto text = parse_string();
        if (!text) return std::nullopt;
        Json value(std::move(*text));
        wipe_string(*text);
        return value;
      }
      case 't':
        if (take_word("true")) return Json(true);
        return refuse(Failure::not_json);
      case 'f':
        if (take_word("false")) return Json(false);
        return refuse(Failure::not_json);
      case 'n':
        if (take_word("null")) return Json(nullptr);
        return refuse(Failure::not_json);
      default:
        return parse_number();
    }
  }

  std::optional<Json> parse_object(std::size_t depth) {
    if (depth + 1 > maximum_depth_) return refuse(Failure::too_deep);
    ++position_;  // '{'
    JsonObjectBuilder members;
    std::optional<std::string> key;
    // A refusal part-way (or an exception) wipes what the object had decoded so far.
    WipeUnlessKept guard([&]() noexcept {
      if (key) wipe_string(*key);
      members.wipe_strings();
    });
    if (take('}')) return guard.keep(members.take());
    do {
      skip_space();
      if (position_ >= text_.size() || text_[position_] != '"') return refuse(Failure::not_json);
      key = parse_string();
      if (!key) return std::nullopt;
      if (!take(':')) return refuse(Failure::not_json);
      auto value = parse_value(depth + 1);
      if (!value) return std::nullopt;
      // A repeated key keeps its first place and takes the last value, as the JSON reader
      // does; the value it had is wiped first.
      Json& member = members.member(std::move(*key));
      wipe_string(*key);
      key.reset();
      wipe_json_strings(member);
      member = std::move(*value);
    } while (take(','));
    if (!take('}')) return refuse(Failure::not_json);
    return guard.keep(members.take());
  }

  std::optional<Json> parse_array(std::size_t depth) {
    if (depth + 1 > maximum_depth_) return refuse(Failure::too_deep);
    ++position_;  // '['
    Json array = Json::array();
    WipeUnlessKept guard([&]() noexcept { wipe_json_strings(array); });
    if (take(']')) return guard.keep(std::move(array));
    do {
      auto value = parse_value(depth + 1);
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
    } while (take(','));
    if (!take(']')) return refuse(Failure::not_json);
    return guard.keep(std::move(array));
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, then read by the JSON reader itself so
  // that integers, their ranges and floats come out exactly as elsewhere.
  std::optional<Json> parse_number() {
    const std::size_t start = position_;
    const auto digits = [&] {
      const std::size_t first = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ - first;
    };
    if (position_ < text_.size() && text_[position_] == '-') ++position_;
    if (position_ < text_.size() && text_[position_] == '0') {
      ++position_;
    } else if (digits() == 0) {
      return refuse(Failure::not_json);
    }
    if (position_ < text_.size() && text_[position_] == '.') {
      ++position_;
      if (digits() == 0) return refuse(Failure::not_json);
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
      if (digits() == 0) return refuse(Failure::not_json);
    }
    const std::string_view token = text_.substr(start, position_ - start);
    Json number = Json::parse(token.begin(), token.end(), nullptr, false);
    if (number.is_discarded()) return refuse(Failure::not_json);
    return number;
  }

  static std::optional<unsigned> hex_quad(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[i];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }

  // The string starting at the opening quote. The closing quote is found first so that the
  // decoded text fits the buffer reserved for it (escapes only ever shrink).
  std::optional<std::string> parse_string() {
    const std::size_t start = ++position_;
    std::size_t end = start;
    while (end < text_.size() && text_[end] != '"') {
      if (static_cast<unsigned char>(text_[end]) < 0x20) return refuse(Failure::not_json);
      end += text_[end] == '\\' ? 2 : 1;
    }
    if (end >= text_.size()) return refuse(Failure::not_json);
    const std::string_view raw = text_.substr(start, end - start);
    std::string out;
    out.reserve(raw.size());
    const auto give_up = [&] {
      wipe_string(out);
      return refuse(Failure::not_json);
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        out.push_back(raw[i]);
        continue;
      }
      const char escape = raw[++i];
      if (const auto plain = json_single_character_escape(escape)) {
        out.push_back(*plain);
        continue;
      }
      switch (escape) {
        case 'u': {
          auto unit = hex_quad(raw.substr(i + 1));
          if (!unit) return give_up();
          i += 4;
          char32_t code_point = *unit;
          if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            if (raw.substr(i + 1, 2) != "\\u") return give_up();
            const auto low = hex_quad(raw.substr(i + 3));
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return give_up();
            i += 6;
            code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            return give_up();
          }
          append_utf8(out, code_point);
          break;
        }
        default:
          return give_up();
      }
    }
    position_ = end + 1;
    return out;
  }

  std::string_view text_;
  std::size_t maximum_depth_;
  std::size_t position_ = 0;
  Failure failure_ = Failure::not_json;
};

}  // namespace

Result<Json> parse_json_capped(std::string_view text, std::size_t maximum_depth) {
  if (!is_valid_utf8(text)) return fail(std::string(kNotJsonText));
  Parser parser(text, maximum_depth);
  auto document = parser.document();
  if (!document) return fail(std::string(parser.failure() == Failure::too_deep ? kTooDeepText : kNotJsonText));
  return std::move(*document);
}

Result<BridgeCall> parse_bridge_message(std::string_view text) {
  // The message object is one level above the payload.
  auto parsed = parse_json_capped(text, kMaximumArgumentDepth + 1);
  if (!parsed) return tl::unexpected(parsed.error());
  WipingJson message(std::move(*parsed));
  const auto command = message->is_object() ? message->find("command") : message->end();
  if (!message->is_object() || command == message->end() || !command->is_string()) {
    return fail("Command message must be an object with a command name.");
  }
  BridgeCall call;
  call.command = std::move(command->get_ref<std::string&>());
  const auto payload = message->find("payload");
  call.payload = payload != message->end() ? std::move(*payload) : Json::object();
  return call;
}

// The answer travels as JSON text that the bridge script parses, so the page sees every
// record's keys in the order the back end wrote them. A success value may hold keys: the
// envelope is built in the wiping type, in a buffer that never grows, and so is the error
// envelope. The web engine takes the text as UTF-8 and drops text that is not: bytes that are
// not UTF-8 are replaced (`utf8_lossy` writes into a buffer of its final size).
SecretString answer_envelope(const Result<SecretString>& answer) {
  const auto envelope = [](std::string_view head, std::string_view value, bool quote) {
    std::string text;
    text.reserve(head.size() + (quote ? 6 * value.size() + 2 : value.size()) + 1);
    text.append(head);
    if (quote) {
      append_json_string(text, value);
    } else {
      text.append(value);
    }
    text.push_back('}');
    return SecretString(std::move(text));
  };
  const std::string_view head = answer ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  const std::string_view body = answer ? answer->view() : std::string_view(answer.error());
  if (is_valid_utf8(body)) return envelope(head, body, !answer);
  const SecretString readable(utf8_lossy(body));
  return envelope(head, readable.view(), !answer);
}

}  // namespace qv
