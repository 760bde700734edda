/*
 * Reads the JSON text of a wallet file into a SavedWallet with a hand-written parser, and writes
 * one back through the Json library. The parser makes a single forward pass over the text with one
 * shared byte index, and it takes the record either as an object or as an array of four elements.
 * A failure travels up as a message with a byte offset, which from_json turns into a line and
 * column only at the end. The reading helpers depend on what has already been consumed: some
 * expect the opening quote or first letter to be taken, others leave a closing bracket for their
 * caller.
 */
#include "wallets/saved_wallet.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/c_locale.hpp"
#include "common/json.hpp"
#include "common/utf8.hpp"

namespace qv {
namespace {

constexpr std::string_view kStructName = "struct SavedWallet";
constexpr std::string_view kStructLength = "struct SavedWallet with 4 elements";
constexpr std::string_view kString = "a string";

// A failure of the reader. Errors raised while a value is read carry their position at
// once; errors about the record as a whole (missing, duplicate, length) get the position
// at which the record ends.
struct ReadError {
  std::string message;
  // Counts the bytes from the start of the text up to and including the one blamed. When absent,
  // read_struct fills it in.
  std::optional<std::size_t> at;
};

template <typename T>
using Read = tl::expected<T, ReadError>;

// Used for faults that belong to the whole record. The offset stays open until read_struct has
// tried to step over the closing bracket, so a missing field in "{}" is reported at column 2.
tl::unexpected<ReadError> unpositioned(std::string message) { return tl::unexpected(ReadError{std::move(message), {}}); }

// The text of a string value as the messages quote it: in double quotes, with quote,
// backslash and control characters escaped.
std::string quoted_text(std::string_view text) {
  static const char* const digits = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto code_point = decode_utf8_code_point(text.substr(i));
    // A byte that does not decode stands for itself and advances by one, so the loop ends on any
    // input. The text passed in by invalid_type_of_next has already been checked as UTF-8 by
    // read_string.
    const char32_t c = code_point ? code_point->value : static_cast<unsigned char>(text[i]);
    const std::size_t length = code_point ? code_point->length : 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD) {
          std::string hex;
          for (char32_t v = c; v != 0; v >>= 4) hex.insert(hex.begin(), digits[v & 15]);
          out += "\\u{" + hex + "}";
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  return out + "\"";
}

// A float as the messages write it: the shortest digits that read back as the same value,
// in plain decimal notation (never an exponent), at least one digit after the point.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest scientific form of a double takes at most 24 characters, so the buffer cannot run
  // out.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, result.ptr);  // "-d.ddde+XX"
  const std::size_t e = scientific.find('e');
  std::string sign;
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c == '-') sign = "-";
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  const int exponent = std::stoi(scientific.substr(e + 1));
  // The point goes after digit number exponent + 1.
  const int point = exponent + 1;
  // Three cases by where the point falls. 1.5e-03 has digits "15" and point -2, giving "0.0015";
  // 1.25e+01 has digits "125" and point 2, giving "12.5"; 1e+20 has digit "1" and point 21, giving
  // 1, twenty zeros and ".0".
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + text;
}

// Holds one pass over one text. The index names the next unread byte and never passes the end, and
// nothing rewinds it, so a Reader serves a single read_document call.
class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}

  Read<SavedWallet> read_document() {
    auto wallet = read_struct();
    if (!wallet) return tl::unexpected(wallet.error());
    // White space after the record is accepted; any other byte there makes the whole document
    // fail, even though the record itself was complete.
    if (skip_white_space()) return peek_error("trailing characters");
    return wallet;
  }

  std::string position_text(std::size_t at) const {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < at && i < input_.size(); ++i) {
      if (input_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  std::size_t index() const { return index_; }

 private:
  // --- positions and errors ---
  tl::unexpected<ReadError> error(std::string message) const {
    // Blames the byte just consumed, so it suits callers that have already stepped over the faulty
    // byte.
    return tl::unexpected(ReadError{std::move(message), index_});
  }
  tl::unexpected<ReadError> peek_error(std::string message) const {
    // Blames the next byte, which is still unread, hence the added 1. At the end of the text there
    // is no such byte, and the offset is held at the text's length.
    return tl::unexpected(ReadError{std::move(message), std::min(index_ + 1, input_.size())});
  }

  // Skips white space; the next byte, or absent at the end.
  std::optional<char> skip_white_space() {
    while (index_ < input_.size()) {
      const char c = input_[index_];
      // These four are the only white space JSON allows; any other blank character is returned as
      // an ordinary byte and fails in the caller.
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++index_;
    }
    return std::nullopt;
  }
  std::optional<char> peek() const {
    return index_ < input_.size() ? std::optional<char>(input_[index_]) : std::nullopt;
  }
  std::optional<char> next() { return index_ < input_.size() ? std::optional<char>(input_[index_++]) : std::nullopt; }

  // --- the record ---
  Read<SavedWallet> read_struct() {
    const auto c = skip_white_space();
    if (!c) return peek_error("EOF while parsing a value");
    // Both branches store their outcome instead of returning at once, because the closing bracket
    // must be handled and a missing offset filled in on failure too.
    Read<SavedWallet> result;
    if (*c == '{') {
      ++index_;
      result = read_members();
      finish_container('}');
    } else if (*c == '[') {
      ++index_;
      result = read_elements();
      // Only a fully read array is checked for surplus elements. After a failure the first error
      // is kept, and the bracket is merely stepped over if it is next.
      if (result) {
        if (auto end = end_elements(); !end) result = tl::unexpected(end.error());
      } else {
        finish_container(']');
      }
    } else {
      // invalid_type_of_next returns an error on every path, so taking its error without a test is
      // sound.
      result = tl::unexpected(invalid_type_of_next(kStructName).error());
    }
    // Must come after the bracket handling, since the index now marks the end of the record.
    // Errors that already carry an offset keep it.
    if (!result && !result.error().at) result.error().at = index_;
    return result;
  }

  // What the record reader does after its members or elements, also after a failure: the
  // closing bracket is taken when it is next.
  void finish_container(char closing) {
    // At the end of the text the absent value compares unequal to the bracket, so nothing is
    // consumed. read_members relies on this call for its "}" because it stops in front of it.
    if (skip_white_space() == closing) ++index_;
  }

  Read<SavedWallet> read_members() {
    // An empty slot means the name has not been seen yet, which serves both the duplicate and the
    // missing checks. The vanity address needs two levels: the outer one says the name was seen,
    // the inner one is empty when its value was null.
    std::optional<std::string> short_address;
    std::optional<std::optional<std::string>> vanity_address;
    std::optional<std::string> public_key;
    std::optional<std::string> private_key;
    bool first = true;
    for (;;) {
      auto c = skip_white_space();
      if (!c) return peek_error("EOF while parsing an object");
      if (*c == '}') break;
      // From the second member on a comma is required, and the byte after it is fetched again.
      // That is how "}" directly after a comma is told apart from a proper end of the object.
      if (!first) {
        if (*c != ',') return peek_error("expected `,` or `}`");
        ++index_;
        c = skip_white_space();
      }
      first = false;
      if (!c) return peek_error("EOF while parsing a value");
      if (*c == '}') return peek_error("trailing comma");
      if (*c != '"') return peek_error("key must be a string");
      ++index_;
      auto key = read_string();
      if (!key) return tl::unexpected(key.error());

      // Reads one required text member. The duplicate check comes before the colon and the value,
      // so a repeated name is reported even when what follows it is malformed.
      auto take = [&](std::optional<std::string>& slot, const char* name) -> Read<void> {
        if (slot) return unpositioned(std::string("duplicate field `") + name + "`");
        if (auto colon = read_colon(); !colon) return colon;
        auto value = read_string_value();
        if (!value) return tl::unexpected(value.error());
        slot = std::move(*value);
        return {};
      };
      Read<void> step;
      if (*key == "short_address") {
        step = take(short_address, "short_address");
      } else if (*key == "public_key") {
        step = take(public_key, "public_key");
      } else if (*key == "private_key") {
        step = take(private_key, "private_key");
      } else if (*key == "vanity_address") {
        if (vanity_address) return unpositioned("duplicate field `vanity_address`");
        if (auto colon = read_colon(); !colon) return tl::unexpected(colon.error());
        auto value = read_optional_string_value();
        if (!value) return tl::unexpected(value.error());
        vanity_address = std::move(*value);
      } else {
        // Unknown names are tolerated, repeated or not, but their values must still be well
        // formed, since the reader has to find where they end.
        step = read_colon();
        if (step) step = skip_value();
      }
      if (!step) return tl::unexpected(step.error());
    }
    // The checks run in a fixed order, so only the first missing name is reported. A missing
    // vanity address is no error and gives the same result as null.
    if (!short_address) return unpositioned("missing field `short_address`");
    if (!public_key) return unpositioned("missing field `public_key`");
    if (!private_key) return unpositioned("missing field `private_key`");
    return SavedWallet{std::move(*short_address), vanity_address.value_or(std::nullopt), std::move(*public_key),
                       std::move(*private_key)};
  }

  // Reads the next element's start; false when the array ends there.
  Read<bool> next_element(bool& first) {
    // Leaves "]" unread when the array ends, so that the caller's bracket handling can take it. On
    // true, the index stands at the first byte of the element.
    auto c = skip_white_space();
    if (!c) return peek_error("EOF while parsing a list");
    if (*c == ']') return false;
    if (!first) {
      if (*c != ',') return peek_error("expected `,` or `]`");
      ++index_;
      c = skip_white_space();
    }
    first = false;
    if (!c) return peek_error("EOF while parsing a value");
    if (*c == ']') return peek_error("trailing comma");
    return true;
  }

  Read<SavedWallet> read_elements() {
    bool first = true;
    SavedWallet wallet;
    auto length_error = [](int found) {
      return unpositioned("invalid length " + std::to_string(found) + ", expected " + std::string(kStructLength));
    };
    // Array elements are matched by position alone, in this order. The null pointer marks the
    // second place, the vanity address, which may be null but cannot be left out of an array.
    std::string* texts[] = {&wallet.short_address, nullptr, &wallet.public_key, &wallet.private_key};
    for (int i = 0; i < 4; ++i) {
      auto more = next_element(first);
      if (!more) return tl::unexpected(more.error());
      // The index equals the number of elements already read, so an array of one text reports
      // "invalid length 1".
      if (!*more) return length_error(i);
      if (texts[i] == nullptr) {
        auto value = read_optional_string_value();
        if (!value) return tl::unexpected(value.error());
        wallet.vanity_address = std::move(*value);
      } else {
        auto value = read_string_value();
        if (!value) return tl::unexpected(value.error());
        *texts[i] = std::move(*value);
      }
    }
    return wallet;
  }

  // Runs after the fourth element. Only "]" is accepted: a comma followed by "]" is called a
  // trailing comma, and anything else, a fifth element included, trailing characters.
  Read<void> end_elements() {
    const auto c = skip_white_space();
    if (!c) return peek_error("EOF while parsing a list");
    if (*c == ']') {
      ++index_;
      return {};
    }
    if (*c == ',') {
      ++index_;
      if (skip_white_space() == ']') return peek_error("trailing comma");
    }
    return peek_error("trailing characters");
  }

  Read<void> read_colon() {
    const auto c = skip_white_space();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c != ':') return peek_error("expected `:`");
    ++index_;
    return {};
  }

  // --- values ---
  Read<std::string> read_string_value() {
    const auto c = skip_white_space();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '"') return tl::unexpected(invalid_type_of_next(kString).error());
    ++index_;
    return read_string();
  }

  Read<std::optional<std::string>> read_optional_string_value() {
    // Only a value starting with "n" is tried as null. Any other value goes to read_string_value,
    // so a wrong kind is still reported as expecting a string.
    if (skip_white_space() == 'n') {
      ++index_;
      if (auto ident = read_ident("ull"); !ident) return tl::unexpected(ident.error());
      return std::optional<std::string>();
    }
    auto text = read_string_value();
    if (!text) return tl::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
  }

  // Matches the rest of a word whose first letter the caller has consumed. The mismatching byte is
  // consumed too, so the error points at it. What follows the word is not looked at; "nullx" fails
  // in the caller's next step.
  Read<void> read_ident(std::string_view rest) {
    for (char expected : rest) {
      const auto c = next();
      if (!c) return error("EOF while parsing a value");
      if (*c != expected) return error("expected ident");
    }
    return {};
  }

  // The message for a value of the wrong kind where `expected` was wanted; the value is
  // read first, so its own faults win.
  Read<void> invalid_type_of_next(std::string_view expected) {
    std::string unexpected;
    // The substitute zero is not a valid start of a value, so it ends in "expected value" like any
    // other stray byte.
    switch (peek().value_or('\0')) {
      case 'n':
        ++index_;
        if (auto ident = read_ident("ull"); !ident) return ident;
        unexpected = "null";
        break;
      case 't':
        ++index_;
        if (auto ident = read_ident("rue"); !ident) return ident;
        unexpected = "boolean `true`";
        break;
      case 'f':
        ++index_;
        if (auto ident = read_ident("alse"); !ident) return ident;
        unexpected = "boolean `false`";
        break;
      case '"': {
        ++index_;
        auto text = read_string();
        if (!text) return tl::unexpected(text.error());
        unexpected = "string " + quoted_text(*text);
        break;
      }
      // For an array or object only the opening bracket is looked at. It stays unread and the
      // contents are not checked.
      case '[': unexpected = "sequence"; break;
      case '{': unexpected = "map"; break;
      default: {
        const char c = peek().value_or('\0');
        if (c != '-' && !(c >= '0' && c <= '9')) return peek_error("expected value");
        auto number = read_number();
        if (!number) return tl::unexpected(number.error());
        unexpected = *number;
      }
    }
    // Scalars have been consumed by now, so the position is the end of the offending value; for an
    // array or object it is the byte before the bracket.
    return error("invalid type: " + unexpected + ", expected " + std::string(expected));
  }

  // Reads a number and answers how the messages name it: "integer `5`", "integer `-5`" or
  // "floating point `1.5`".
  Read<std::string> read_number() {
    // Follows the JSON grammar strictly: "01", "1.", ".5" and "+1" are refused. Expects the index
    // at the minus sign or the first digit and leaves it after the number's last byte.
    const std::size_t start = index_;
    const bool negative = peek() == '-';
    if (negative) ++index_;
    const auto first = next();
    if (!first) return error("EOF while parsing a value");
    bool is_float = false;
    if (*first == '0') {
      if (const auto c = peek(); c && *c >= '0' && *c <= '9') return peek_error("invalid number");
    } else if (*first >= '1' && *first <= '9') {
      while (peek() && *peek() >= '0' && *peek() <= '9') ++index_;
    } else {
      return error("invalid number");
    }
    if (peek() == '.') {
      is_float = true;
      ++index_;
      if (!peek()) return peek_error("EOF while parsing a value");
      if (!(*peek() >= '0' && *peek() <= '9')) return peek_error("invalid number");
      while (peek() && *peek() >= '0' && *peek() <= '9') ++index_;
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      ++index_;
      if (peek() == '+' || peek() == '-') ++index_;
      const auto digit = next();
      if (!digit) return error("EOF while parsing a value");
      if (!(*digit >= '0' && *digit <= '9')) return error("invalid number");
      while (peek() && *peek() >= '0' && *peek() <= '9') ++index_;
    }
    const std::string text(input_.substr(start, index_ - start));
    if (!is_float) {
      if (!negative) {
        std::uint64_t value = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        // An integer too large for 64 bits falls through to the double below: 18446744073709551616
        // is named as floating point 18446744073709552000.0.
        if (parsed.ec == std::errc()) return "integer `" + std::to_string(value) + "`";
      } else if (text != "-0") {
        std::int64_t value = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec == std::errc()) return "integer `" + std::to_string(value) + "`";
      }
    }
    const double value = parse_double_in_c_locale(text);
    // A number such as 1e999 fits the grammar but not a double. The index is already past it,
    // which lets skip_value ignore this one error and carry on.
    if (std::isinf(value)) return error("number out of range");
    return "floating point `" + float_text(value) + "`";
  }

  // A string whose opening quote has been read: its text, escapes resolved.
  Read<std::string> read_string() {
    std::string out;
    for (;;) {
      // Plain bytes are taken a run at a time (a key image is some 140,000 of them).
      const std::size_t run = plain_run();
      out.append(input_.substr(index_, run));
      index_ += run;
      // The run stops at a quote, a backslash, a control byte or the end of the text, so the end
      // has to be ruled out before the next byte is read.
      if (index_ >= input_.size()) return error("EOF while parsing a string");
      const char c = input_[index_++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) return error("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      const auto escape = next();
      if (!escape) return error("EOF while parsing a string");
      if (const auto plain = json_single_character_escape(*escape)) {
        out.push_back(*plain);
        continue;
      }
      switch (*escape) {
        case 'u': {
          auto unit = read_hex_escape();
          if (!unit) return tl::unexpected(unit.error());
          char32_t code_point = *unit;
          // A low surrogate cannot come first; the code points from 0xD800 to 0xDFFF have no UTF-8
          // form of their own.
          if (code_point >= 0xDC00 && code_point <= 0xDFFF) return error("lone leading surrogate in hex escape");
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            for (char expected : {'\\', 'u'}) {
              if (!peek()) return error("EOF while parsing a string");
              if (next() != expected) return error("unexpected end of hex escape");
            }
            auto low = read_hex_escape();
            if (!low) return tl::unexpected(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) return error("lone leading surrogate in hex escape");
            // Each half supplies ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, code_point);
          break;
        }
        default: return error("invalid escape");
      }
    }
    // Raw bytes were copied unchecked, so the whole text is validated once here. The error
    // therefore points at the closing quote, not at the bad byte.
    if (!is_valid_utf8(out)) return error("invalid unicode code point");
    return out;
  }

  // The number of bytes from the current one on that are neither a quote, a backslash nor
  // a control character.
  std::size_t plain_run() const {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    std::size_t end = index_;
    // Eight bytes at a time while none is a quote, a backslash or below 0x20.
    std::uint64_t word;
    // Comparing the remaining length keeps the eight-byte load inside the text, and memcpy makes
    // it valid at any alignment.
    while (input_.size() - end >= sizeof word) {
      std::memcpy(&word, input_.data() + end, sizeof word);
      // The XOR turns each byte equal to the quote into zero, and the next line does the same for
      // the backslash.
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      // Subtracting 1 from a zero byte borrows into its high bit: 0x22 ^ 0x22 = 0 becomes 0xFF,
      // while "A" gives 0x63 and then 0x62, with the high bit clear. The last term finds bytes
      // below 0x20 the same way. Masking with the complement keeps bytes from 0x80 up from
      // counting, so non-ASCII text does not stop the run.
      const std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                    ((word - kOnes * 0x20) & ~word);
      // The mask only tells that some byte in the word is special; borrows can mark neighbours as
      // well. The byte loop below finds the exact place.
      if ((special & kHighs) != 0) break;
      end += sizeof word;
    }
    while (end < input_.size()) {
      const auto c = static_cast<unsigned char>(input_[end]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++end;
    }
    return end - index_;
  }

  Read<char32_t> read_hex_escape() {
    // The index never exceeds the size, so the subtraction cannot wrap. A cut-off escape moves to
    // the end of the text so that the error points there.
    if (input_.size() - index_ < 4) {
      index_ = input_.size();
      return error("EOF while parsing a string");
    }
    char32_t value = 0;
    bool valid = true;
    // All four bytes are taken before the escape is judged, so a bad digit is reported at the end
    // of the escape wherever it stands.
    for (int i = 0; i < 4; ++i) {
      const char c = input_[index_ + i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      valid &= digit >= 0;
      value = value * 16 + static_cast<char32_t>(digit < 0 ? 0 : digit);
    }
    index_ += 4;
    if (!valid) return error("invalid escape");
    return value;
  }

  // Skips a member value of a name the record does not know: any well-formed JSON value,
  // nested to any depth (an explicit stack, no recursion).
  Read<void> skip_value() {
    // Holds the opening bracket of each container still open, innermost last. Each round of the
    // outer loop reads one value, or one opening bracket, and then moves to the start of the next
    // value.
    std::vector<char> open;
    for (;;) {
      const auto c = skip_white_space();
      if (!c) return peek_error("EOF while parsing a value");
      bool opened = false;
      switch (*c) {
        case 'n': ++index_; if (auto r = read_ident("ull"); !r) return r; break;
        case 't': ++index_; if (auto r = read_ident("rue"); !r) return r; break;
        case 'f': ++index_; if (auto r = read_ident("alse"); !r) return r; break;
        case '"': {
          ++index_;
          if (auto r = skip_string(); !r) return r;
          break;
        }
        case '[':
        case '{':
          ++index_;
          open.push_back(*c);
          opened = true;
          break;
        default:
          if (*c != '-' && !(*c >= '0' && *c <= '9')) return peek_error("expected value");
          // The value is thrown away, so a number too large for a double does no harm here; only
          // malformed numbers fail.
          if (auto number = read_number(); !number && number.error().message != "number out of range") {
            return tl::unexpected(number.error());
          }
      }
      // After a value, or right after an opening bracket: close what ends here, then find
      // where the next value starts.
      bool accept_comma = !opened;
      for (;;) {
        // No container is open, so the whole value has been read and the index stands just after
        // it.
        if (open.empty()) return {};
        const char frame = open.back();
        const auto next_char = skip_white_space();
        if (!next_char) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        if (accept_comma && *next_char == ',') {
          ++index_;
          // Leaves only this inner loop, so another value or key is now required: "[1,]" fails
          // with "expected value" and {"a":1,} with "key must be a string".
          break;
        }
        if ((frame == '[' && *next_char == ']') || (frame == '{' && *next_char == '}')) {
          ++index_;
          open.pop_back();
          // A closed container counts as a finished value of the one around it, so the loop goes
          // on and can close several in a row, as in "[[1]]".
          accept_comma = true;
          continue;
        }
        if (accept_comma) return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
      // The stack cannot be empty here, because that case returned above. In an object the key and
      // colon are consumed now, so the outer loop sees only values.
      if (open.back() == '{') {
        const auto quote = skip_white_space();
        if (!quote) return peek_error("EOF while parsing an object");
        if (*quote != '"') return peek_error("key must be a string");
        ++index_;
        if (auto r = skip_string(); !r) return r;
        if (auto r = read_colon(); !r) return r;
      }
    }
  }

  // Skips a string whose opening quote has been read; escapes are checked, the text's
  // encoding is not.
  Read<void> skip_string() {
    for (;;) {
      if (index_ >= input_.size()) return error("EOF while parsing a string");
      const char c = input_[index_];
      if (c == '"') {
        ++index_;
        return {};
      }
      if (static_cast<unsigned char>(c) < 0x20) return error("control character (\\u0000-\\u001F) found while parsing a string");
      ++index_;
      if (c != '\\') continue;
      const auto escape = next();
      if (!escape) return error("EOF while parsing a string");
      if (*escape == 'u') {
        // Only the four digits are checked. Surrogate halves are not paired up, so a lone one
        // passes here though read_string would refuse it.
        if (auto unit = read_hex_escape(); !unit) return tl::unexpected(unit.error());
      } else if (std::string_view("\"\\/bfnrt").find(*escape) == std::string_view::npos) {
        return error("invalid escape");
      }
    }
  }

  // A view, not a copy: the caller's text must outlive the Reader.
  std::string_view input_;
  std::size_t index_ = 0;
};

}  // namespace

std::string SavedWallet::to_wallet_file_text() const {
  Json object = Json::object();
  object["short_address"] = short_address;
  // An absent vanity address is written as null rather than left out; from_json reads both as
  // absent.
  object["vanity_address"] = vanity_address ? Json(*vanity_address) : Json(nullptr);
  object["public_key"] = public_key;
  object["private_key"] = private_key;
  // Texts that are not UTF-8 cannot come from a wallet file; should one appear, it is
  // written with replacement characters rather than failing.
  return object.dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<SavedWallet> SavedWallet::from_json(std::string_view text) {
  Reader reader(text);
  auto wallet = reader.read_document();
  if (!wallet) return fail(wallet.error().message + reader.position_text(wallet.error().at.value_or(reader.index())));
  return std::move(*wallet);
}

Result<SavedWallet> SavedWallet::from_json(std::span<const std::uint8_t> bytes) {
  return from_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qv
