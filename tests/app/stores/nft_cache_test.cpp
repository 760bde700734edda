/*
 * Checks the on-disk NFT cache of an open wallet: writing entries, reading them back, pruning
 * them, downloading pictures, and telling picture formats by their bytes. The fixture joins a
 * wallet folder, a local web server and the fetch settings. A write takes its picture from a data
 * address or a download, stores it beside record.json, and the tests compare the returned view
 * with the files on disk. The tests of interrupted rewrites copy entry folders into maps of name
 * to bytes, mix them into the states a stop can leave, and read them again. The full-disk test
 * runs its rewrites in a child process and reports problems as text.
 */
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/stores/store_fixture.hpp"
#include "common/atomic_file.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"
#include "support/file_text.hpp"
#include "support/https_server.hpp"
#include "support/private_mount.hpp"
#include "wallet_app/commands_network_cache/picture_signature.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::HttpsServer;
using testing::read_file_text;
using testing::WalletFolder;
using testing::write_file_text;

// The helpers share one wallet, server and set of fetch settings. A test may change fetch_ between
// writes, and the next write() uses the new values.
class NftCacheTest : public ::testing::Test {
 protected:
  NftCacheTest() {
    fetch_.timeout = std::chrono::milliseconds(20000);
    fetch_.extra_ca_file = HttpsServer::ca_file();
    // The test server listens on loopback, which is refused for outside URLs, so downloads work
    // only through this prefix. The constructor body runs after the members are built, so server_
    // can already give its URL here.
    fetch_.trusted_url_prefix = server_.url("/ipfs/");
  }

  // The key is the folder name as stored, trimmed and in lower case with the number appended: "
  // Dragon " and 7 give "dragon_7".
  fs::path entry(const std::string& key) const { return wallet_.alice_side_file("_nfts") / key; }

  // The number 7 and both documents are fixed, so a test varies only the name and the picture
  // address. An empty address writes a record without a picture.
  Result<NftCacheRecordView> write(const std::string& name, const std::string& image_url) {
    return write_nft_cache_with(wallet_.state(), name, 7, R"({"name":"Dragon","n":1})", R"({"image":"x"})", image_url,
                           fetch_);
  }

  Json record_of(const std::string& key) const { return Json::parse(read_file_text(entry(key) / "record.json")); }

  // The picture file that the entry's record names.
  std::string picture_of(const std::string& key) const {
    // The file name comes from the record because a rewrite picks a new one. It works only while
    // "image_file" is a string; for a null one, get() throws.
    return read_file_text(entry(key) / record_of(key)["image_file"].get<std::string>());
  }

  WalletFolder wallet_;
  HttpsServer server_{HttpsServer::Scheme::http};
  NftPictureFetch fetch_;
};

TEST_F(NftCacheTest, EntriesAreNamedByTheKeyAndReadBackAsWritten) {
  // Reading an entry that does not exist is a success holding no value, not an error.
  EXPECT_FALSE(read_nft_cache(wallet_.state(), "Dragon", 7).value());
  const auto view = write(" Dragon ", "");
  ASSERT_TRUE(view) << view.error();
  // The exact text pins the layout on disk: the two documents are stored as nested JSON with their
  // key order kept, and the three picture fields are present even without a picture.
  EXPECT_EQ(read_file_text(entry("dragon_7") / "record.json"),
            "{\n  \"detail\": {\n    \"name\": \"Dragon\",\n    \"n\": 1\n  },\n  \"metadata\": {\n    \"image\": \"x\"\n"
            "  },\n  \"image_mime\": null,\n  \"image_cached\": false,\n  \"image_file\": null\n}");
  EXPECT_EQ(to_json(*view).dump(),
            R"({"detail":{"name":"Dragon","n":1},"metadata":{"image":"x"},"image_data_url":null})");
  // The read uses "dragon" while the write used " Dragon ", so both must reduce the name to the
  // same key.
  EXPECT_EQ(to_json(read_nft_cache(wallet_.state(), "dragon", 7).value().value()), to_json(*view));

  // The folder stays but its record is gone, which reads as no entry: the record alone makes an
  // entry exist.
  fs::remove(entry("dragon_7") / "record.json");
  EXPECT_FALSE(read_nft_cache(wallet_.state(), "Dragon", 7).value());

  EXPECT_EQ(write("two words", "").error(), "NFT cache name contains unsupported characters.");
  EXPECT_EQ(read_nft_cache(wallet_.state(), " ", 7).error(), "NFT cache name cannot be empty.");
  // The name becomes part of a path, so separators and dots must be refused before a folder is
  // looked up.
  EXPECT_EQ(read_nft_cache(wallet_.state(), "../x", 7).error(), "NFT cache name contains unsupported characters.");
}

TEST_F(NftCacheTest, ARecordThatIsNotAnObjectOrNotJsonReadsAsSuch) {
  fs::create_directories(entry("dragon_7"));
  write_file_text(entry("dragon_7") / "record.json", "[1]");
  // The first value() demands a successful read, the second a record that was found. An array has
  // none of the expected fields, so the view is there with null documents.
  const auto view = read_nft_cache(wallet_.state(), "dragon", 7).value().value();
  EXPECT_TRUE(view.detail.is_null());
  EXPECT_TRUE(view.metadata.is_null());
  write_file_text(entry("dragon_7") / "record.json", "{");
  EXPECT_TRUE(read_nft_cache(wallet_.state(), "dragon", 7).error().starts_with("NFT cache record is not valid JSON: "));
}

// The beginnings of real pictures of each format the cache stores.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg = "\xFF\xD8\xFF\xE0\x00\x10JFIF";
const std::string kGif = "GIF89a\x01\x00\x01\x00";
// The explicit length keeps the NUL bytes inside the picture head; a string built from the bare
// literal would end at the first one.
const std::string kWebp = std::string("RIFF\x1a\0\0\0WEBPVP8 ", 16);
// The literal is split after \x1c because the f of "ftyp" is itself a hex digit and would join the
// escape. The first four bytes give the box size, 0x1c = 28, which is the whole string.
const std::string kAvif = std::string("\0\0\0\x1c" "ftypmif1\0\0\0\0mif1miafavif", 28);
const std::string kBmp = std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);

// The bytes are Base64 whatever the head says, so a head without ";base64" makes an address that
// still carries Base64 data.
std::string data_url(const std::string& head, const std::string& bytes) {
  return "data:" + head + "," + base64_encode(bytes);
}

// Near misses stand beside the real signatures: a PNG head cut to 7 bytes, a RIFF file that is not
// WEBP, or a BMP whose header size is 0x29 instead of 0x28 must name no format.
TEST(PictureFormat, OnlyTheSignatureOfARasterFormatNamesOne) {
  const struct {
    std::string bytes;
    const char* format;  // null for none
  } cases[] = {
      {kPng, "image/png"},
      {kPng.substr(0, 7), nullptr},
      {"\x89PNG", nullptr},
      {kJpeg, "image/jpeg"},
      {"\xFF\xD8\xFF", nullptr},
      {kGif, "image/gif"},
      {"GIF88a", nullptr},
      {kWebp, "image/webp"},
      {std::string("RIFF\x1a\0\0\0WAVE", 12), nullptr},
      {kAvif, "image/avif"},  // a compatible brand
      {std::string("\0\0\0\x10" "ftypavis\0\0\0\0", 16), "image/avif"},
      {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), nullptr},
      // A compatible brand beyond the box's own end is not one.
      {std::string("\0\0\0\x10" "ftypmif1\0\0\0\0avif", 20), nullptr},
      // A box that claims more than the bytes hold is read only as far as they go.
      {std::string("\xff\xff\xff\xfc" "ftypmif1\0\0\0\0mif1", 20), nullptr},
      {kBmp, "image/bmp"},
      {std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x29\0\0\0", 18), nullptr},
      {"<!doctype html><html>", nullptr},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Prints the bytes escaped, so a failing case can be told apart even when it holds NULs or
    // other unprintable bytes.
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto format = picture_format_of(
        std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    // Both sides fall back to "none", so a missing format is compared as text and a null pointer
    // never reaches the comparison.
    EXPECT_EQ(format.value_or("none"), c.format != nullptr ? c.format : "none");
  }
}

// Three outcomes are covered: a stored picture, a refused write, and a successful write that
// stores no picture because the address is neither a picture's data address nor under the gateway
// prefix.
TEST_F(NftCacheTest, DataUrlsAreStoredOnlyWhenCanonicalPictures) {
  const struct {
    std::string url;
    const char* error;  // of the write; null when it succeeds
    const std::string* stored;  // "image.bin" after a success, or null for none
    // The type as written in the record, which can differ from the one in the view. For
    // "data:image/gif," it is null while the view says image/png.
    Json image_mime;
    std::string data_url;  // of the view, or "" for none
  } cases[] = {
      {data_url("image/png;base64", kPng), nullptr, &kPng, "image/png", data_url("image/png;base64", kPng)},
      {" " + data_url("image/webp;base64", kWebp) + " ", nullptr, &kWebp, "image/webp",
       data_url("image/webp;base64", kWebp)},
      // No ';' in the head: no media type, still decoded, shown as PNG.
      {data_url("image/gif", kGif), nullptr, &kGif, nullptr, data_url("image/png;base64", kGif)},
      // The bytes decide, not the head: a GIF labelled as PNG is stored (and shown as PNG).
      {data_url("image/png;base64", kGif), nullptr, &kGif, "image/png", data_url("image/png;base64", kGif)},
      {"data:image/gif;base64,R0lGOA", "NFT image data address is not canonical Base64.", nullptr, nullptr, ""},
      {"data:image/gif;base64,%52%30", "NFT image data address is not canonical Base64.", nullptr, nullptr, ""},
      {"data:image/png;base64", "NFT image data address has no data part.", nullptr, nullptr, ""},
      // Markup is no picture, whatever its head says.
      {"data:image/svg+xml;base64,PHN2Zz4=",
       "NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (a data address of image/svg+xml).", nullptr,
       nullptr, ""},
      {data_url("image/png;base64", "<html>"),
       "NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (a data address of image/png).", nullptr,
       nullptr, ""},
      {"HTTPS://example.com/a.png", nullptr, nullptr, nullptr, ""},
      {"ipfs://bafy/a.png", nullptr, nullptr, nullptr, ""},
      {"data:text/html;base64,PHN2Zz4=", nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Starts each case without an entry. Otherwise files of the previous case could satisfy the
    // checks, and the picture might not be named "image.bin".
    fs::remove_all(entry("dragon_7"));
    const auto view = write("dragon", c.url);
    if (c.error != nullptr) {
      ASSERT_FALSE(view);
      EXPECT_EQ(view.error(), c.error);
      // With no earlier entry to keep, a refused write must leave neither a record nor a picture.
      EXPECT_FALSE(fs::exists(entry("dragon_7") / "record.json"));
      EXPECT_FALSE(fs::exists(entry("dragon_7") / "image.bin"));
      continue;
    }
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(fs::exists(entry("dragon_7") / "image.bin"), c.stored != nullptr);
    if (c.stored != nullptr) {
      EXPECT_EQ(picture_of("dragon_7"), *c.stored);
    }
    EXPECT_EQ(record_of("dragon_7")["image_mime"], c.image_mime);
    EXPECT_EQ(record_of("dragon_7")["image_cached"], c.stored != nullptr);
    EXPECT_EQ(view->image_data_url.value_or(""), c.data_url);
  }
}

TEST_F(NftCacheTest, AWriteWithoutAPictureNeverAnswersTheEarlierOne) {
  // The earlier picture must really be stored, or the checks below would pass without showing
  // anything.
  ASSERT_TRUE(write("dragon", data_url("image/png;base64", kPng)));
  const auto view = write("dragon", "");
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->image_data_url);
  EXPECT_FALSE(fs::exists(entry("dragon_7") / "image.bin"));
}

// What a picture address answers is stored only when its bytes are a picture of the formats
// the page shows and fit the limit; anything else fails the write with the reason, and the
// entry stays as it was.
TEST_F(NftCacheTest, PicturesUnderTheGatewayAreDownloadedWithinTheirCapAndOnlyWhenPictures) {
  // The parameter after ';' is dropped: the record holds "image/webp" only.
  server_.answer("/ipfs/webp", {200, kWebp, "image/webp; charset=binary"});
  server_.answer("/ipfs/html", {200, "<!doctype html><title>Gateway</title>", "text/html; charset=utf-8"});
  server_.answer("/ipfs/fake", {200, "<html>not a picture</html>", "image/png"});
  server_.answer("/ipfs/untyped-html", {200, "<html>", ""});
  server_.answer("/ipfs/jpeg-as-text", {200, kJpeg, "text/plain"});
  server_.answer("/ipfs/none", {200, kPng, ""});
  // These two replies sit on either side of the limit. The filler is the limit less the head, so
  // the first body has exactly 10,000,000 bytes and the second 10,000,001; only the second is
  // refused.
  server_.answer("/ipfs/exact", {200, kPng + std::string(kNftPictureLimit - kPng.size(), 'e'), "image/png"});
  server_.answer("/ipfs/over", {200, kJpeg + std::string(kNftPictureLimit + 1 - kJpeg.size(), 'o'), "image/jpeg"});
  server_.answer("/ipfs/missing", {404, "gone"});

  auto view = write("dragon", server_.url("/ipfs/webp"));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(picture_of("dragon_7"), kWebp);
  EXPECT_EQ(record_of("dragon_7")["image_mime"], "image/webp");
  EXPECT_EQ(view->image_data_url.value(), data_url("image/webp;base64", kWebp));

  // A Content-Type that is not a picture's is recorded, and the view labels the picture PNG.
  view = write("dragon", server_.url("/ipfs/jpeg-as-text"));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(record_of("dragon_7")["image_mime"], "text/plain");
  // The bytes pass as JPEG, so the picture is stored. The label falls back to PNG because
  // "text/plain" cannot stand in a picture's data address.
  EXPECT_EQ(view->image_data_url.value(), data_url("image/png;base64", kJpeg));

  view = write("dragon", server_.url("/ipfs/none"));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(record_of("dragon_7")["image_mime"], nullptr);
  EXPECT_EQ(picture_of("dragon_7"), kPng);

  // Taken after the last successful write, so the entry now holds the PNG from /ipfs/none. The
  // refusals below are measured against this state, and their order does not matter as long as
  // none of them changes it.
  const std::string record_before = read_file_text(entry("dragon_7") / "record.json");
  const struct {
    const char* path;
    std::string error;
  } refusals[] = {
      {"/ipfs/html", "NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (served as text/html)."},
      {"/ipfs/fake", "NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (served as image/png)."},
      {"/ipfs/untyped-html",
       "NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (served without a media type)."},
      {"/ipfs/over", "NFT image is larger than the limit of 10,000,000 bytes."},
      {"/ipfs/missing",
       "NFT image gateway returned an error: HTTP status 404 for url (" + server_.url("/ipfs/missing") + ")"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.path);
    const auto refused = write("dragon", server_.url(refusal.path));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), refusal.error);
    EXPECT_EQ(read_file_text(entry("dragon_7") / "record.json"), record_before);
    // The old picture must survive together with the old record, since that record still names it.
    EXPECT_EQ(picture_of("dragon_7"), kPng);
  }

  ASSERT_TRUE(write("dragon", server_.url("/ipfs/exact")));
  EXPECT_EQ(picture_of("dragon_7").size(), kNftPictureLimit);
}

// An entry folder's files by name, with their bytes.
using EntryFiles = std::map<std::string, std::string>;

EntryFiles files_in(const fs::path& folder) {
  EntryFiles files;
  // Reads whole files, so two maps are equal only if the same names hold the same bytes. It
  // expects a folder of plain files.
  for (const auto& file : fs::directory_iterator(folder)) files[file.path().filename()] = read_file_text(file.path());
  return files;
}

void lay_out(const fs::path& folder, const EntryFiles& files) {
  // Clearing the folder first makes the result exactly the given files, with nothing left from the
  // state laid out before.
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) write_file_text(folder / name, bytes);
}

// On a name found in both maps, the bytes of the first are kept, because insert() does not
// overwrite. Callers strip record.json from the second map so that the first one's record plainly
// decides.
EntryFiles joined(EntryFiles first, const EntryFiles& second) {
  first.insert(second.begin(), second.end());
  return first;
}

EntryFiles without_record(EntryFiles files) {
  files.erase("record.json");
  return files;
}

// Folds the three outcomes into one JSON value that can be compared directly: the error as a
// string, null for no entry, or the view as an object. A failed read thus shows up as a mismatch
// with its message.
Json read_back(WalletState& state) {
  auto read = read_nft_cache(state, "dragon", 7);
  if (!read) return read.error();
  return *read ? to_json(**read) : Json(nullptr);
}

// A rewrite puts the new picture under a name of its own and replaces the record last; the old
// picture goes after that. Whatever step a kill stops it at, the entry reads back as the old
// one or as the new one, never as a mix.
TEST_F(NftCacheTest, AnEntryLeftByAKilledRewriteReadsBackWhole) {
  // An entry as written before records named their picture: "image.bin", no "image_file".
  ASSERT_TRUE(write("dragon", data_url("image/png;base64", kPng)));
  EXPECT_EQ(record_of("dragon_7")["image_file"], "image.bin");
  // Only the "image_file" key is taken out; the picture stays on disk. A record without this key
  // must still find "image.bin".
  Json legacy = record_of("dragon_7");
  legacy.erase("image_file");
  write_file_text(entry("dragon_7") / "record.json", to_pretty_json(legacy));
  const EntryFiles old_files = files_in(entry("dragon_7"));
  const Json old_view = read_back(wallet_.state());
  ASSERT_EQ(old_view["image_data_url"], data_url("image/png;base64", kPng));

  ASSERT_TRUE(write("dragon", data_url("image/gif;base64", kGif)));
  const EntryFiles new_files = files_in(entry("dragon_7"));
  const std::string new_picture = record_of("dragon_7")["image_file"];
  // If the new picture reused the old name, a stop before the record was replaced would leave the
  // old record pointing at new bytes.
  EXPECT_NE(new_picture, "image.bin");
  EXPECT_EQ(new_files.size(), 2u);  // the old picture went with the old record
  const Json new_view = read_back(wallet_.state());
  ASSERT_NE(new_view["image_data_url"], nullptr);
  // The two views must differ, or the table below could not tell an old entry from a new one.
  ASSERT_NE(new_view["image_data_url"], old_view["image_data_url"]);

  // A third state, with a different detail document and no picture, so its view cannot be mistaken
  // for either of the others.
  ASSERT_TRUE(write_nft_cache_with(wallet_.state(), "dragon", 7, R"({"name":"Plain"})", "{}", "", fetch_));
  const EntryFiles bare_files = files_in(entry("dragon_7"));
  EXPECT_EQ(bare_files.size(), 1u);
  const Json bare_view = read_back(wallet_.state());

  const std::string temporary = temporary_file_name_prefix("record.json") + "Kil1ed";
  // Confirms that the made-up suffix gives a name the cleaning code recognises; otherwise the
  // left-over file would not stand for a real temporary.
  ASSERT_TRUE(is_temporary_file_name(temporary));
  const struct {
    const char* state;
    EntryFiles files;
    // Refers to the views above, which outlive the table.
    const Json& reads_as;
  } killed[] = {
      {"the new picture in place, the old record", joined(old_files, without_record(new_files)), old_view},
      {"the new record's temporary left over", joined(old_files, {{temporary, new_files.at("record.json")}}), old_view},
      {"the new record in place, the old picture not yet removed", joined(new_files, without_record(old_files)),
       new_view},
      {"a record without a picture in place, the old pictures not yet removed",
       joined(bare_files, without_record(new_files)), bare_view},
  };
  for (const auto& left : killed) {
    SCOPED_TRACE(left.state);
    lay_out(entry("dragon_7"), left.files);
    EXPECT_EQ(read_back(wallet_.state()), left.reads_as);
    // The next write leaves its own record and picture only.
    ASSERT_TRUE(write("dragon", data_url("image/webp;base64", kWebp)));
    const EntryFiles after = files_in(entry("dragon_7"));
    // Two files means that the write also cleared what the stop had left, be it a stray picture or
    // a temporary record.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at(record_of("dragon_7")["image_file"]), kWebp);
  }

  // A record naming no picture file, or what is not a picture's name, has no picture.
  for (const Json& named : {Json(nullptr), Json("../record.json"), Json("image-0.bin"), Json(7)}) {
    SCOPED_TRACE(named.dump());
    // After the loop above, the entry is a good WebP one with its picture on disk. Each pass
    // replaces only the name in the record, so a missing picture in the view comes from that name
    // alone. "../record.json" checks that a record cannot point out of its folder.
    Json record = record_of("dragon_7");
    record["image_file"] = named;
    write_file_text(entry("dragon_7") / "record.json", to_pretty_json(record));
    EXPECT_EQ(read_back(wallet_.state())["image_data_url"], nullptr);
  }
}

// The rewrites of an entry on a file system that fills up (a small tmpfs): each one that
// fails leaves the entry's files byte for byte, and the entry reads back as before.
std::string rewrites_on_a_full_disk(const fs::path& temporary_folder) {
  // Failures are gathered as text because this runs in the child of a death test, where a failed
  // gtest expectation would not reach the parent. An empty result means that everything held.
  std::string problems;
  const auto expect = [&problems](bool holds, const std::string& what) {
    if (!holds) problems += what + "\n";
  };
  WalletFolder wallet;
  // The default settings are enough, since the addresses used here are data addresses or empty and
  // nothing is downloaded.
  const NftPictureFetch fetch;
  const auto write = [&](const std::string& image_url) {
    return write_nft_cache_with(wallet.state(), "dragon", 7, R"({"name":"Dragon"})", R"({"image":"x"})", image_url,
                                fetch);
  };
  const fs::path entry = wallet.alice_side_file("_nfts") / "dragon_7";
  const auto first = write(data_url("image/png;base64", kPng + std::string(6000, 'p')));
  if (!first) return "first write: " + first.error();
  // The state that the failing rewrites must leave untouched, as files and as a view.
  const EntryFiles before = files_in(entry);
  const Json view_before = to_json(*first);

  std::string why;
  const int filler = testing::fill_file_system(temporary_folder, 0, why);
  if (filler < 0) return why;
  const std::string full = "No space left on device (os error 28)";
  const std::string new_picture = data_url("image/gif;base64", kGif + std::string(3000, 'g'));  // one page
  const struct {
    const char* rewrite;
    // Pages given back just before this rewrite. The rows build on each other: the first two run
    // with none free, and the third frees one, which the new picture uses up before the record is
    // written. A failed rewrite must not keep space.
    std::size_t pages_freed;
    std::string image_url;
    std::string error;
  } rewrites[] = {
      {"without a picture, no room for the record", 0, "", "Unable to write NFT cache record: " + full},
      {"a new picture, no room for it", 0, new_picture, "Unable to write NFT cached image: " + full},
      {"a new picture, room for it but not for the record", 1, new_picture,
       "Unable to write NFT cache record: " + full},
  };
  for (const auto& rewrite : rewrites) {
    if (!testing::free_pages(filler, rewrite.pages_freed, why)) return why;
    const auto result = write(rewrite.image_url);
    // The exact message shows which step ran out of room, the picture or the record, so a row
    // cannot pass by failing at another point.
    expect(!result && result.error() == rewrite.error,
           std::string(rewrite.rewrite) + ": answered " + (result ? "success" : result.error()));
    expect(files_in(entry) == before, std::string(rewrite.rewrite) + ": the entry's files changed");
    expect(read_back(wallet.state()) == view_before, std::string(rewrite.rewrite) + ": reads back otherwise");
  }

  ::close(filler);
  // The descriptor is closed as well as the file removed, because an unlinked file keeps its space
  // while it is open.
  fs::remove(temporary_folder / "filler");
  const auto written = write(new_picture);
  expect(written.has_value(), "with room again: " + (written ? std::string() : written.error()));
  expect(files_in(entry).size() == 2, "with room again: not one record and one picture");
  // Testing written first keeps a failed write from being dereferenced.
  expect(written && read_back(wallet.state()) == to_json(*written), "with room again: reads back otherwise");
  return problems;
}

TEST(NftCacheFullDiskTest, AFailedRewriteLeavesTheEntryAsItWas) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Filled by the exit check in the parent. The starting -1 is not a normal exit code, so it
  // cannot pass for one reported by the child.
  int code = -1;
  EXPECT_EXIT(testing::run_on_private_tmpfs(256 * 1024, rewrites_on_a_full_disk), testing::exit_code_into(code), "");
  // A machine that does not allow a private mount skips the test instead of failing it.
  if (code == testing::kNoPrivateMount) GTEST_SKIP() << testing::kNoPrivateMountReason;
}

// Covers direct addresses, redirects and other spellings of local ones, such as an IPv4 address
// mapped into IPv6. The server would answer /elsewhere with a valid picture, so its refusal comes
// from the address check and not from the content.
TEST_F(NftCacheTest, OutsideUrlsMayNotReachLocalAddressesNorLoopForever) {
  const std::string port = server_.port();
  // The gateway (127.0.0.1) sending the picture to another host makes it an outside URL.
  server_.answer("/ipfs/away",
                 HttpsServer::Reply(302, "", "").with_header("Location", "http://127.0.0.2:" + port + "/elsewhere"));
  // Redirects to itself, so only the limit of five redirects ends the download.
  server_.answer("/ipfs/loop", HttpsServer::Reply(302, "", "").with_header("Location", "/ipfs/loop"));
  server_.answer("/ipfs/ftp", HttpsServer::Reply(302, "", "").with_header("Location", "ftp://127.0.0.1/x"));
  server_.answer("/ipfs/hop", HttpsServer::Reply(301, "", "").with_header("Location", "/ipfs/webp"));
  server_.answer("/ipfs/webp", {200, kWebp, "image/webp"});
  server_.answer("/elsewhere", {200, kWebp, "image/webp"});
  const std::string refused =
      "Failed to fetch NFT image: Refused to connect to 127.0.0.1: loopback addresses are not fetched for outside "
      "URLs.";
  // Same host and port as the gateway but outside its path prefix, so the address gets no trust
  // and loopback is refused.
  EXPECT_EQ(write("dragon", server_.url("/elsewhere")).error(), refused);
  EXPECT_EQ(write("dragon", server_.url("/ipfs/away")).error(),
            "Failed to fetch NFT image: Refused to connect to 127.0.0.2: loopback addresses are not fetched for "
            "outside URLs.");
  EXPECT_EQ(write("dragon", server_.url("/ipfs/loop")).error(),
            "Failed to fetch NFT image: Maximum (5) redirects followed");
  EXPECT_EQ(write("dragon", server_.url("/ipfs/ftp")).error(),
            "Failed to fetch NFT image: Refused a redirect to a URL that is not http or https.");
  for (const char* host : {"http://[::1]:9/x", "http://0.0.0.0:9/x", "http://169.254.169.254/latest",
                           "http://[::ffff:127.0.0.1]:9/x", "http://localhost:9/x", "http://192.168.1.1/admin",
                           "http://10.0.0.138:8080/x", "https://172.16.0.1/x", "http://100.64.0.1/x",
                           "http://[fd12:3456::1]/x", "http://[::ffff:192.168.0.1]/x"}) {
    const auto failure = write("dragon", host);
    ASSERT_FALSE(failure) << host;
    // Only the beginning is compared, since the rest names an address and its kind, which differ
    // from host to host.
    EXPECT_TRUE(failure.error().starts_with("Failed to fetch NFT image: Refused to connect to ")) << failure.error();
  }
  // A redirect that stays on the gateway is still followed, so the refusals above are not a ban on
  // redirects.
  ASSERT_TRUE(write("dragon", server_.url("/ipfs/hop")));
  EXPECT_EQ(picture_of("dragon_7"), kWebp);
  EXPECT_FALSE(fs::exists(wallet_.wallets() / "elsewhere"));
}

// The gateway's trust follows its redirects to its own host and to names below it: a local
// gateway that serves each picture from <cid>.ipfs.localhost.
TEST_F(NftCacheTest, TheGatewaysOwnRedirectsAreFollowedAndTheClientIsBuiltFirst) {
  const std::string port = server_.port();
  fetch_.trusted_url_prefix = "http://localhost:" + port + "/ipfs/";
  server_.answer("/ipfs/bafypic",
                 HttpsServer::Reply(301, "", "").with_header("Location", "http://bafypic.ipfs.localhost:" + port + "/"));
  // The target lies outside /ipfs/ but on the same host. Trust after a redirect goes by host,
  // while the first URL must match the whole prefix.
  server_.answer("/ipfs/same", HttpsServer::Reply(302, "", "").with_header("Location", "/pictures/same"));
  server_.answer("/", {200, kWebp, "image/webp"});
  server_.answer("/pictures/same", {200, kGif, "image/gif"});
  ASSERT_TRUE(write("dragon", "http://localhost:" + port + "/ipfs/bafypic"));
  EXPECT_EQ(picture_of("dragon_7"), kWebp);
  ASSERT_TRUE(write("dragon", "http://localhost:" + port + "/ipfs/same"));
  EXPECT_EQ(picture_of("dragon_7"), kGif);

  // An unreadable CA file must fail the write before any connection is made.
  fetch_.extra_ca_file = "/nonexistent/ca.pem";
  const auto unprepared = write("dragon", "http://localhost:" + port + "/ipfs/same");
  ASSERT_FALSE(unprepared);
  EXPECT_EQ(unprepared.error(),
            "Failed to prepare NFT image request: Unable to read CA file /nonexistent/ca.pem: No such file or "
            "directory (os error 2)");
  // Two pictures with one redirect each make 2 x 2 = 4 requests; a fifth would mean that the
  // failed write had reached the server.
  EXPECT_EQ(server_.requested_paths().size(), 4u);
  // A data URL needs no client.
  EXPECT_TRUE(write("dragon", data_url("image/png;base64", kPng)));
}

TEST_F(NftCacheTest, HttpsIsVerifiedAndSlowServersEndWithinTheTimeLimit) {
  HttpsServer secure;
  secure.answer("/ipfs/pic", {200, kPng, "image/png"});
  secure.answer("/ipfs/stall",
                HttpsServer::Reply(200, "x", "image/png").stalling(std::chrono::milliseconds(5000)));
  // With 10 bytes every 50 ms, 4000 bytes take 400 x 50 ms = 20 s. Data keeps arriving well within
  // the 1 s limit, so only a limit on the whole download ends it.
  secure.answer("/ipfs/trickle", HttpsServer::Reply(200, std::string(4000, 't'), "image/png")
                                     .trickling(10, std::chrono::milliseconds(50)));
  fetch_.trusted_url_prefix = secure.url("/ipfs/");
  fetch_.timeout = std::chrono::milliseconds(1000);
  ASSERT_TRUE(write("dragon", secure.url("/ipfs/pic")));
  EXPECT_EQ(picture_of("dragon_7"), kPng);

  const auto started = std::chrono::steady_clock::now();
  const auto stalled = write("dragon", secure.url("/ipfs/stall"));
  EXPECT_TRUE(stalled.error().starts_with("Failed to fetch NFT image: ")) << stalled.error();
  const auto trickled = write("dragon", secure.url("/ipfs/trickle"));
  // The message differs from the stalled case because here the reply has begun and the failure
  // comes while its body is read.
  EXPECT_TRUE(trickled.error().starts_with("Failed to read NFT image response: ")) << trickled.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));  // not the 25 s of the replies

  // The same address worked above, so the only change is the missing CA, and the failure shows
  // that the certificate is checked.
  fetch_.extra_ca_file.reset();  // the test CA is not trusted by the system
  const auto untrusted = write("dragon", secure.url("/ipfs/pic"));
  EXPECT_TRUE(untrusted.error().starts_with("Failed to fetch NFT image: ")) << untrusted.error();
}

TEST_F(NftCacheTest, DocumentsAreCheckedAfterTheEntryFolderIsMade) {
  const auto detail = write_nft_cache_with(wallet_.state(), "dragon", 7, "{", "{}", "", fetch_);
  EXPECT_TRUE(detail.error().starts_with("NFT detail cache must be valid JSON: ")) << detail.error();
  // The folder is made before the documents are parsed, so a refused document leaves an empty
  // folder. Without a record it does not count as an entry.
  EXPECT_TRUE(fs::is_directory(entry("dragon_7")));
  const auto metadata = write_nft_cache_with(wallet_.state(), "dragon", 7, "{}", "[1,", "", fetch_);
  EXPECT_TRUE(metadata.error().starts_with("NFT metadata cache must be valid JSON: ")) << metadata.error();
  EXPECT_FALSE(fs::exists(entry("dragon_7") / "record.json"));

  // Locking comes last because it takes the wallet away from the state; from here on writing,
  // reading and pruning must all refuse.
  ASSERT_TRUE(lock_wallet(wallet_.state()));
  EXPECT_EQ(write("dragon", "").error(), "No wallet is loaded.");
  EXPECT_EQ(read_nft_cache(wallet_.state(), "dragon", 7).error(), "No wallet is loaded.");
  EXPECT_EQ(prune_nft_cache(wallet_.state(), {}).error(), "No wallet is loaded.");
}

TEST_F(NftCacheTest, PruneRemovesOnlyEntryFoldersOutsideTheKeepSetAndNeverFollowsLinks) {
  EXPECT_TRUE(prune_nft_cache(wallet_.state(), {}));  // no cache folder yet
  for (const char* name : {"dragon", "old", "other"}) ASSERT_TRUE(write(name, data_url("image/png;base64", kPng)));
  const fs::path cache = wallet_.alice_side_file("_nfts");
  const fs::path outside = wallet_.wallets() / "outside";
  fs::create_directories(outside);
  write_file_text(outside / "keep.txt", "mine");
  write_file_text(cache / "notes.txt", "plain file");
  // Named like an entry and absent from the keep set, but a link is not an entry folder, so
  // pruning must leave it in place.
  fs::create_directory_symlink(outside, cache / "linked_1");
  // Sits inside an entry that will be removed. Deleting old_7 must drop the link itself without
  // going through it into the outside folder.
  fs::create_directory_symlink(outside, entry("old_7") / "inner_link");

  // Keep names are trimmed and put in lower case before they are matched: " Dragon_7" keeps
  // dragon_7 and "OTHER_7" keeps other_7. The empty name keeps nothing.
  ASSERT_TRUE(prune_nft_cache(wallet_.state(), {" Dragon_7", "", "OTHER_7"}));
  EXPECT_TRUE(fs::exists(entry("dragon_7") / "image.bin"));
  EXPECT_TRUE(fs::exists(entry("other_7")));
  EXPECT_FALSE(fs::exists(entry("old_7")));
  EXPECT_TRUE(fs::exists(cache / "notes.txt"));
  EXPECT_TRUE(fs::is_symlink(cache / "linked_1"));
  EXPECT_EQ(read_file_text(outside / "keep.txt"), "mine");

  // Blank names amount to an empty keep set, so the remaining entries go, while plain files and
  // the link's target stay.
  ASSERT_TRUE(prune_nft_cache(wallet_.state(), {" ", "\t"}));
  EXPECT_FALSE(fs::exists(entry("dragon_7")));
  EXPECT_FALSE(fs::exists(entry("other_7")));
  EXPECT_TRUE(fs::exists(cache / "notes.txt"));
  EXPECT_EQ(read_file_text(outside / "keep.txt"), "mine");
}

}  // namespace
}  // namespace qv
