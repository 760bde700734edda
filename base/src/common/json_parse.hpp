// Reading JSON text into `Json` at a cost linear in the text's size, whatever its shape.
//
// `Json` keeps an object's members in a plain vector, and its own reader inserts every key by
// comparing it with the keys before it: an object of n keys costs n²/2 comparisons, about a
// minute for 100,000 keys. The readers of outside text build objects here instead. They keep
// exactly what that reader makes of a text: the same values and number kinds, the members in
// the order of the text, and for a key given more than once in one object a single member in
// the place of its first occurrence holding the value of its last. Earlier keys are found
// through a hash index that lives only while its object is being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

// The hash of an object key. It is keyed by a random value drawn once per process, so that
// no text can be prepared whose keys all fall on one place of an index.
struct JsonKeyHash {
  std::size_t operator()(std::string_view key) const noexcept;
};

// The members of one object while it is read, in the order of their first keys. Values move
// into the object, also when it grows, and are never copied: a secret text among them leaves
// no copy behind.
class JsonObjectBuilder {
 public:
  // The value of `key`: the member of an earlier occurrence of the key (its value is to be
  // replaced), or a new null member after the others. The reference is valid until the next
  // call.
  Json& member(std::string&& key);

  std::size_t size() const { return members().size(); }

  // The object; the builder is empty afterwards.
  Json take();

  // Overwrites the strings of every member's value in place (an object abandoned part-way).
  void wipe_strings() noexcept;

 private:
  // Objects this small are searched member by member; larger ones get the index.
  static constexpr std::size_t kMembersWithoutIndex = 8;

  // One place of the index: the member's position plus one (0 for an empty place) and the
  // high half of its key's hash, which settles most mismatches without reading the key.
  struct Slot {
    std::uint32_t member = 0;
    std::uint32_t hash = 0;
  };

  // The object's members as the vector they are (its map interface searches by scanning).
  using Members = Json::object_t::Container;
  Members& members() { return object_.get_ref<Json::object_t&>(); }
  const Members& members() const { return object_.get_ref<const Json::object_t&>(); }
  Json& append(std::string&& key);
  void place(std::size_t member, std::uint64_t hash);
  void grow_index();

  Json object_ = Json::object();
  // Open addressing over the members; its size is a power of two, at least twice theirs.
  std::vector<Slot> slots_;
};

// The one value that is the whole `text` (white space around it allowed), or the reader's
// description of the first fault, with its line and column:
//   "parse error at line 1, column 2: syntax error while parsing value - ..."
// Nesting is not limited here; callers that write or walk the value recursively cap it first.
Result<Json> parse_json(std::string_view text);

}  // namespace qv
