#include "common/utf8.hpp"

#include <cstring>

namespace qv {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Length of the longest prefix of `bytes` that is a valid start of a sequence (the maximal
// subpart), at least 1; `complete` tells whether that prefix is a whole code point.
std::size_t sequence_prefix(std::string_view bytes, bool& complete, char32_t& value) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  complete = false;
  if (lead < 0x80) {
    complete = true;
    value = lead;
    return 1;
  }
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i < need; ++i) {
    if (i >= bytes.size()) return i;
    const unsigned char next = byte(i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (next < lo || next > hi) return i;
    value = (value << 6) | (next & 0x3F);
  }
  complete = true;
  return need;
}

}  // namespace

std::optional<Utf8CodePoint> decode_utf8_code_point(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  bool complete;
  char32_t value = 0;
  const std::size_t length = sequence_prefix(bytes, complete, value);
  if (!complete) return std::nullopt;
  return Utf8CodePoint{value, length};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Eight ASCII bytes at a time (Base64 key images are long and all ASCII).
    std::uint64_t word;
    if (bytes.size() - i >= sizeof word) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool complete;
    char32_t value;
    const std::size_t length = sequence_prefix(bytes.substr(i), complete, value);
    if (!complete) return false;
    i += length;
  }
  return true;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) { return is_valid_utf8(as_text(bytes)); }

std::string utf8_lossy(std::string_view bytes) {
  // Two passes: the first measures, so the text is written into a buffer reserved at its
  // final size and never reallocated (it may be an answer holding a key: no freed copy of
  // a part of it is left behind).
  const auto walk = [&](auto&& emit) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        emit(bytes.substr(i++, 1));
        continue;
      }
      bool complete;
      char32_t value;
      const std::size_t length = sequence_prefix(bytes.substr(i), complete, value);
      emit(complete ? bytes.substr(i, length) : std::string_view("\xEF\xBF\xBD"));
      i += length;
    }
  };
  std::size_t size = 0;
  walk([&](std::string_view part) { size += part.size(); });
  std::string out;
  out.reserve(size);
  walk([&](std::string_view part) { out.append(part); });
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) { return utf8_lossy(as_text(bytes)); }

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace qv
