#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <random>

#include "common/atomic_file.hpp"
#include "common/base64.hpp"
#include "common/os_error.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/http.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/commands_network_cache/picture_signature.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/ipfs_path.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

namespace {

constexpr std::string_view kRecordFile = "record.json";
// The picture of an entry whose record names none (written before records named their
// picture), and the name of the first picture of a new entry.
constexpr std::string_view kFirstPictureFile = "image.bin";
constexpr std::string_view kPictureNamePrefix = "image-";
constexpr std::string_view kPictureNameSuffix = ".bin";
constexpr std::size_t kPictureNameDigits = 16;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "image.bin", or "image-" with 16 lower-case hexadecimal digits and ".bin".
bool is_picture_file_name(std::string_view name) {
  if (name == kFirstPictureFile) return true;
  if (name.size() != kPictureNamePrefix.size() + kPictureNameDigits + kPictureNameSuffix.size() ||
      !name.starts_with(kPictureNamePrefix) || !name.ends_with(kPictureNameSuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kPictureNamePrefix.size(), kPictureNameDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string fresh_picture_name() {
  std::random_device source;
  const std::uint64_t value = (std::uint64_t{source()} << 32) | source();
  std::string name(kPictureNamePrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back("0123456789abcdef"[(value >> shift) & 0xF]);
  name.append(kPictureNameSuffix);
  return name;
}

// The file of the picture that a record names: its "image_file", absent when that is null or
// not a picture name; a record without the member names "image.bin".
std::optional<std::string> named_picture_file(const Json& record) {
  if (!record.is_object()) return std::string(kFirstPictureFile);
  const auto found = record.find("image_file");
  if (found == record.end()) return std::string(kFirstPictureFile);
  if (!found->is_string() || !is_picture_file_name(found->get_ref<const std::string&>())) return std::nullopt;
  return found->get<std::string>();
}

// The entry as stored, or absent when its folder or its record does not exist. Only the
// picture its record names is read: a picture file that another record named, or that a
// write left before it could place its record, is never answered.
Result<std::optional<NftCacheRecordView>> read_cached_nft_record(const std::filesystem::path& entry) {
  auto record_bytes = read_whole_file(entry / kRecordFile);
  if (!record_bytes) return fail("Unable to read NFT cache record", record_bytes.error());
  if (!*record_bytes) return std::optional<NftCacheRecordView>();
  auto record = parse_json_document(**record_bytes);
  if (!record) return fail("NFT cache record is not valid JSON", record.error());
  Json detail;
  Json metadata;
  std::optional<std::string> media_type;
  if (record->is_object()) {
    if (const auto found = record->find("detail"); found != record->end()) detail = *found;
    if (const auto found = record->find("metadata"); found != record->end()) metadata = *found;
    if (const auto found = record->find("image_mime"); found != record->end() && found->is_string()) {
      media_type = found->get<std::string>();
    }
  }
  std::optional<std::string> picture;
  if (const auto picture_file = named_picture_file(*record)) {
    auto read = read_whole_file(entry / *picture_file, kNftPictureLimit);
    if (!read) return fail("Unable to read NFT cached image", read.error());
    picture = std::move(*read);
  }
  std::optional<std::span<const std::uint8_t>> picture_bytes;
  if (picture) picture_bytes = as_bytes(*picture);
  return std::optional<NftCacheRecordView>(
      nft_cache_record_from_parts(std::move(detail), std::move(metadata), picture_bytes, media_type));
}

// What obtaining the picture gave: its media type (also when no picture came with it) and
// the picture's bytes.
struct Picture {
  std::optional<std::string> media_type;
  std::optional<std::string> bytes;
};

// The part of a Content-Type value before its first ';', when the value is visible ASCII
// and tabs only.
std::optional<std::string> media_type_of(std::string_view content_type) {
  if (content_type.empty()) return std::nullopt;
  for (const char c : content_type) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
  }
  return std::string(content_type.substr(0, content_type.find(';')));
}

// Why an entry gets no picture of what its address gave: a picture is stored only when its
// bytes are one of the raster formats the page shows, whatever media type came with them, and
// when it fits the limit. `source` says where the bytes came from, for the message: "served"
// or "a data address".
Status check_picture(std::string_view bytes, const std::optional<std::string>& media_type, std::string_view source) {
  if (picture_format_of(as_bytes(bytes))) return {};
  const std::string named = media_type && !media_type->empty()
                                ? std::string(source) + (source == "served" ? " as " : " of ") +
                                      excerpt_for_message(*media_type)
                                : std::string(source) + " without a media type";
  return fail("NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (" + named + ").");
}

constexpr std::string_view kOversizedPicture = "NFT image is larger than the limit of 10,000,000 bytes.";

Result<Picture> download_picture(const std::string& url, const NftPictureFetch& fetch) {
  HttpRequestOptions options;
  options.timeout = fetch.timeout;
  options.max_body_bytes = kNftPictureLimit;
  options.extra_ca_file = fetch.extra_ca_file;
  options.refuse_local_destinations = true;
  options.trusted_url_prefix = fetch.trusted_url_prefix;
  options.report_oversized_body = true;
  auto response = http_fetch(url, options);
  if (!response) {
    if (response.error().while_preparing) return fail("Failed to prepare NFT image request", response.error().text);
    if (response.error().while_reading_body) return fail("Failed to read NFT image response", response.error().text);
    return fail("Failed to fetch NFT image", response.error().text);
  }
  if (response->status >= 400 && response->status <= 599) {
    return fail("NFT image gateway returned an error",
                "HTTP status " + std::to_string(response->status) + " for url (" + url + ")");
  }
  if (response->body_exceeded) return fail(std::string(kOversizedPicture));
  Picture picture{media_type_of(response->content_type), std::nullopt};
  if (auto checked = check_picture(response->body, picture.media_type, "served"); !checked) {
    return fail(checked.error());
  }
  picture.bytes = std::move(response->body);
  return picture;
}

Result<Picture> decode_data_url(std::string_view url) {
  Picture picture;
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return fail("NFT image data address has no data part.");
  const std::string_view head = url.substr(0, comma);
  if (const auto semicolon = head.find(';'); semicolon != std::string_view::npos) {
    picture.media_type = std::string(head.substr(5, semicolon - 5));  // after "data:"
  }
  auto decoded = base64_decode(url.substr(comma + 1));
  if (!decoded) return fail("NFT image data address is not canonical Base64.");
  if (decoded->size() > kNftPictureLimit) return fail(std::string(kOversizedPicture));
  std::string bytes(decoded->begin(), decoded->end());
  if (auto checked = check_picture(bytes, picture.media_type, "a data address"); !checked) {
    return fail(checked.error());
  }
  picture.bytes = std::move(bytes);
  return picture;
}

Result<Picture> obtain_picture(std::string_view image_url, const NftPictureFetch& fetch) {
  const std::string_view url = trim_white_space(image_url);
  if (url.starts_with("http://") || url.starts_with("https://")) return download_picture(std::string(url), fetch);
  if (url.starts_with("data:image/")) return decode_data_url(url);
  return Picture{};
}

// What a write stores in an entry: the two documents and the picture as obtained.
struct EntryParts {
  Json detail;
  Json metadata;
  Picture picture;
};

// Creates the entry folder (0700, as its cache folder), then reads the documents and obtains
// the picture, which may download for up to the fetch's time limit.
Result<EntryParts> prepare_entry(const std::filesystem::path& folder, const std::filesystem::path& entry,
                                 std::string_view detail_json, std::string_view metadata_json,
                                 std::string_view image_url, const NftPictureFetch& fetch) {
  for (const std::filesystem::path* made : {&folder, &entry}) {
    if (auto created = create_store_folder(*made); !created) {
      return fail("Unable to create NFT cache directory", created.error());
    }
  }
  auto detail = parse_json_document(detail_json);
  if (!detail) return fail("NFT detail cache must be valid JSON", detail.error());
  auto metadata = parse_json_document(metadata_json);
  if (!metadata) return fail("NFT metadata cache must be valid JSON", metadata.error());
  auto picture = obtain_picture(image_url, fetch);
  if (!picture) return fail(picture.error());
  return EntryParts{std::move(*detail), std::move(*metadata), std::move(*picture)};
}

// The names of the real folders (`type` S_IFDIR) or regular files (S_IFREG), not links,
// directly inside `folder`, in listing order, or absent when `folder` does not exist. A listing that fails part-way is a failure: the
// callers remove entries by the list, and a partial list would be answered as done.
Result<std::optional<std::vector<std::string>>> folder_names(const std::filesystem::path& folder, mode_t type) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT) return std::optional<std::vector<std::string>>();
    return fail("Unable to read NFT cache directory", last_os_error_text());
  }
  struct CloseListing {
    void operator()(DIR* open_listing) const { ::closedir(open_listing); }
  };
  std::unique_ptr<DIR, CloseListing> owner(listing);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) return fail("Unable to read NFT cache directory", last_os_error_text());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if ((info.st_mode & S_IFMT) == type) names.emplace_back(name);
  }
  return std::optional<std::vector<std::string>>(std::move(names));
}

// Whether anything (a link included) has that name.
bool name_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The name for a new picture: never one that exists, so that the record in place keeps the
// picture it names until the new record replaces it. A new entry's first picture is
// "image.bin".
std::string new_picture_name(const std::filesystem::path& entry) {
  if (!name_exists(entry / kRecordFile) && !name_exists(entry / kFirstPictureFile)) {
    return std::string(kFirstPictureFile);
  }
  return fresh_picture_name();
}

// Removes the entry's picture files other than `kept`: the one its new record names. Best
// effort: a picture left here is never read (no record names it), and the next write of the
// entry removes it.
void remove_other_pictures(const std::filesystem::path& entry, const std::optional<std::string>& kept) {
  auto names = folder_names(entry, S_IFREG);
  if (!names || !*names) return;
  for (const std::string& name : **names) {
    if (is_picture_file_name(name) && name != kept) ::unlink((entry / name).c_str());
  }
}

// The new picture goes to a name of its own and the record, which names it, replaces the old
// record last: a write that fails or is killed before then leaves the old record with its old
// picture, and the old picture goes only once the new record is in place.
Result<NftCacheRecordView> store_entry(const std::filesystem::path& entry, EntryParts parts) {
  const Picture& picture = parts.picture;
  std::optional<std::string> picture_file;
  if (picture.bytes) picture_file = new_picture_name(entry);

  Json record = Json::object();
  record["detail"] = std::move(parts.detail);
  record["metadata"] = std::move(parts.metadata);
  record["image_mime"] = picture.media_type ? Json(*picture.media_type) : Json(nullptr);
  record["image_cached"] = picture.bytes.has_value();
  record["image_file"] = picture_file ? Json(*picture_file) : Json(nullptr);
  std::string text;
  try {
    text = to_pretty_json(record);
  } catch (const Json::exception& failure) {
    return fail("Unable to serialize NFT cache record", failure.what());
  }
  if (text.size() > kStoreFileLimit) {
    return fail("Unable to write NFT cache record",
                "File is larger than " + std::to_string(kStoreFileLimit) + " bytes.");
  }

  if (picture_file) {
    auto created = create_file_atomically(entry / *picture_file, *picture.bytes, kStoreFileMode);
    if (!created) return fail("Unable to write NFT cached image", created.error());
    if (*created == CreateOutcome::already_exists) {
      return fail("Unable to write NFT cached image", os_error_text(EEXIST));
    }
  }
  if (auto written = write_file_atomically(entry / kRecordFile, text, kStoreFileMode); !written) {
    if (picture_file) ::unlink((entry / *picture_file).c_str());
    return fail("Unable to write NFT cache record", written.error());
  }
  remove_other_pictures(entry, picture_file);

  auto view = read_cached_nft_record(entry);
  if (!view) return fail(view.error());
  if (!*view) return fail("Unable to read NFT cache record", os_error_text(ENOENT));
  return std::move(**view);
}

}  // namespace

NftPictureFetch configured_nft_picture_fetch() {
  NftPictureFetch fetch;
  std::string gateway;
  if (auto path = gui_settings_path()) {
    if (auto text = read_whole_file(*path); text && *text) {
      gateway = gui_settings_from_text(**text, {}, *path).ipfs_gateway;
    }
  }
  fetch.trusted_url_prefix = effective_ipfs_gateway(gateway) + "/";
  return fetch;
}

Result<std::optional<NftCacheRecordView>> read_nft_cache(CallSession call, std::string_view nft_name,
                                                         std::uint32_t series) {
  const auto hold = call.state.nft_cache_lock.hold();
  auto folder = active_wallet_nft_dir(call);
  if (!folder) return fail(folder.error());
  auto key = validate_nft_cache_key(nft_name, series);
  if (!key) return fail(key.error());
  return read_cached_nft_record(*folder / *key);
}

Result<NftCacheRecordView> write_nft_cache(CallSession call, std::string_view nft_name, std::uint32_t series,
                                           std::string_view detail_json, std::string_view metadata_json,
                                           std::string_view image_url) {
  return write_nft_cache_with(call, nft_name, series, detail_json, metadata_json, image_url,
                              configured_nft_picture_fetch());
}

Result<NftCacheRecordView> write_nft_cache_with(const CallSession& call, std::string_view nft_name,
                                                std::uint32_t series, std::string_view detail_json,
                                                std::string_view metadata_json, std::string_view image_url,
                                                const NftPictureFetch& fetch) {
  const auto hold = call.state.nft_cache_lock.hold();
  auto folder = active_wallet_nft_dir(call);
  if (!folder) return fail(folder.error());
  auto key = validate_nft_cache_key(nft_name, series);
  if (!key) return fail(key.error());
  auto parts = prepare_entry(*folder, *folder / *key, detail_json, metadata_json, image_url, fetch);
  if (!parts) return fail(parts.error());
  // The download may have outlasted the session: the folder is resolved again for writing.
  auto folder_for_writing = active_wallet_nft_dir(call);
  if (!folder_for_writing) return fail(folder_for_writing.error());
  return store_entry(*folder_for_writing / *key, std::move(*parts));
}

Status prune_nft_cache(CallSession call, const std::vector<std::string>& keep_keys) {
  const auto hold = call.state.nft_cache_lock.hold();
  auto folder = active_wallet_nft_dir(call);
  if (!folder) return fail(folder.error());
  const auto keep = collect_nft_keep_keys(keep_keys);
  // The whole listing comes first: a listing that fails removes nothing.
  auto entries = folder_names(*folder, S_IFDIR);
  if (!entries) return fail(entries.error());
  if (!*entries) return {};
  for (const std::string& name : **entries) {
    if (keep.contains(ascii_lowercase(utf8_lossy(name)))) continue;
    if (auto removed = remove_tree_without_following_links(*folder / name); !removed) {
      return fail("Unable to remove stale NFT cache entry", removed.error());
    }
  }
  return {};
}

Status clear_nft_cache_files(const std::filesystem::path& cache_folder, NftCacheFiles files) {
  auto entries = folder_names(cache_folder, S_IFDIR);
  if (!entries) return fail(entries.error());
  if (!*entries) return {};
  for (const std::string& name : **entries) {
    const std::filesystem::path entry = cache_folder / name;
    if (files == NftCacheFiles::records) {
      if (auto removed = remove_file_if_exists(entry / kRecordFile); !removed) return removed;
      continue;
    }
    auto pictures = folder_names(entry, S_IFREG);
    if (!pictures) return fail(pictures.error());
    if (!*pictures) continue;
    for (const std::string& picture : **pictures) {
      if (!is_picture_file_name(picture)) continue;
      if (auto removed = remove_file_if_exists(entry / picture); !removed) return removed;
    }
  }
  return {};
}

}  // namespace qv
