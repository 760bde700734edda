#include "common/json_parse.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "common/wiping_json.hpp"

namespace qv {

namespace {

// SipHash-1-3: a keyed hash whose collisions cannot be found without its key. Words are read
// in the machine's byte order, which only changes which process-local values come out.
class SipHash13 {
 public:
  SipHash13(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575u), v1_(k1 ^ 0x646f72616e646f6du), v2_(k0 ^ 0x6c7967656e657261u),
        v3_(k1 ^ 0x7465646279746573u) {}

  std::uint64_t hash(std::string_view data) {
    std::size_t at = 0;
    for (; at + 8 <= data.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data.data() + at, sizeof word);
      compress(word);
    }
    std::uint64_t last = static_cast<std::uint64_t>(data.size()) << 56;
    for (std::size_t i = 0; at + i < data.size(); ++i) {
      last |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    }
    compress(last);
    v2_ ^= 0xff;
    round();
    round();
    round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

  void round() {
    v0_ += v1_;
    v1_ = rotate(v1_, 13) ^ v0_;
    v0_ = rotate(v0_, 32);
    v2_ += v3_;
    v3_ = rotate(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = rotate(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = rotate(v1_, 17) ^ v2_;
    v2_ = rotate(v2_, 32);
  }

  void compress(std::uint64_t word) {
    v3_ ^= word;
    round();
    v0_ ^= word;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
};

const std::array<std::uint64_t, 2>& process_hash_key() {
  static const std::array<std::uint64_t, 2> key = [] {
    std::random_device device;
    const auto word = [&] { return (static_cast<std::uint64_t>(device()) << 32) | device(); };
    return std::array<std::uint64_t, 2>{word(), word()};
  }();
  return key;
}

std::uint64_t key_hash(std::string_view key) {
  const auto& secret = process_hash_key();
  return SipHash13(secret[0], secret[1]).hash(key);
}

std::uint32_t high_half(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

// The reader's message without its "[json.exception.parse_error.101] " tag.
std::string reader_description(std::string_view text) {
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Builds the document from the reader's events. Every open array or object is a frame of its
// own, and a value is handed to its container only once it is whole, so nothing refers into
// a container that may still grow.
class DocumentBuilder {
 public:
  bool null() { return value(Json(nullptr)); }
  bool boolean(bool flag) { return value(Json(flag)); }
  bool number_integer(Json::number_integer_t number) { return value(Json(number)); }
  bool number_unsigned(Json::number_unsigned_t number) { return value(Json(number)); }
  bool number_float(Json::number_float_t number, const std::string& /*text*/) { return value(Json(number)); }
  bool string(std::string& text) { return value(Json(text)); }
  bool binary(Json::binary_t& bytes) { return value(Json::binary(std::move(bytes))); }

  bool start_object(std::size_t /*unknown*/) {
    open_.emplace_back().object = true;
    return true;
  }
  bool key(std::string& key) {
    open_.back().key = key;
    return true;
  }
  bool end_object() {
    Json object = open_.back().members.take();
    open_.pop_back();
    return value(std::move(object));
  }

  bool start_array(std::size_t /*unknown*/) {
    open_.emplace_back().object = false;
    return true;
  }
  bool end_array() {
    Json array = Json::array();
    array.get_ref<Json::array_t&>() = std::move(open_.back().items);
    open_.pop_back();
    return value(std::move(array));
  }

  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    error_ = reader_description(error.what());
    return false;
  }

  Json& document() { return document_; }
  const std::string& error() const { return error_; }

 private:
  struct Open {
    bool object = false;
    Json::array_t items;         // an array's items
    JsonObjectBuilder members;   // an object's members
    std::string key;             // the key whose value comes next
  };

  bool value(Json&& item) {
    if (open_.empty()) {
      document_ = std::move(item);
    } else if (Open& container = open_.back(); container.object) {
      container.members.member(std::move(container.key)) = std::move(item);
    } else {
      container.items.push_back(std::move(item));
    }
    return true;
  }

  std::vector<Open> open_;
  Json document_;
  std::string error_;
};

}  // namespace

std::size_t JsonKeyHash::operator()(std::string_view key) const noexcept {
  return static_cast<std::size_t>(key_hash(key));
}

Json& JsonObjectBuilder::member(std::string&& key) {
  auto& members = this->members();
  if (slots_.empty()) {
    for (auto& [name, value] : members) {
      if (name == key) return value;
    }
    Json& added = append(std::move(key));
    if (members.size() > kMembersWithoutIndex) grow_index();
    return added;
  }
  const std::uint64_t hash = key_hash(key);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  for (; slots_[at].member != 0; at = (at + 1) & mask) {
    if (slots_[at].hash != high_half(hash)) continue;
    auto& [name, value] = members[slots_[at].member - 1];
    if (name == key) return value;
  }
  Json& added = append(std::move(key));
  if (2 * members.size() > slots_.size()) {
    grow_index();
  } else {
    slots_[at] = Slot{static_cast<std::uint32_t>(members.size()), high_half(hash)};
  }
  return added;
}

// The object's own vector would copy every value when it grows (its keys are constant, so its
// members cannot be moved): it is grown here instead, into a larger one that takes the values
// by moving them and copies only the keys.
Json& JsonObjectBuilder::append(std::string&& key) {
  auto& members = this->members();
  if (members.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("object too large");
  if (members.size() == members.capacity()) {
    Members larger;
    larger.reserve(std::max<std::size_t>(8, 2 * members.size()));
    for (auto& [name, value] : members) larger.emplace_back(name, std::move(value));
    members.swap(larger);
  }
  return members.emplace_back(std::move(key), Json()).second;
}

void JsonObjectBuilder::place(std::size_t member, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  while (slots_[at].member != 0) at = (at + 1) & mask;
  slots_[at] = Slot{static_cast<std::uint32_t>(member + 1), high_half(hash)};
}

void JsonObjectBuilder::grow_index() {
  const auto& members = this->members();
  std::size_t size = 32;
  while (size < 4 * members.size()) size *= 2;
  slots_.assign(size, Slot{});
  for (std::size_t i = 0; i < members.size(); ++i) place(i, key_hash(members[i].first));
}

void JsonObjectBuilder::wipe_strings() noexcept { wipe_json_strings(object_); }

Json JsonObjectBuilder::take() {
  slots_.clear();
  return std::exchange(object_, Json::object());
}

Result<Json> parse_json(std::string_view text) {
  DocumentBuilder builder;
  if (!Json::sax_parse(text, &builder)) return fail(builder.error());
  return std::move(builder.document());
}

}  // namespace qv
