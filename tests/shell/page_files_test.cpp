/*
 * Checks the page files embedded in the program against the frontend directory on disk, then the
 * answers to page requests and the declared window values. Expected bytes are read from
 * QV_FRONTEND_DIR at run time through source_file, so that directory must be present and match
 * what was embedded.
 */
#include "shell/page_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/application_context.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Dropping the key's leading slash matters: joining an absolute path would replace the directory.
// An unopenable file yields an empty vector, not an error.
std::vector<std::uint8_t> source_file(const std::string& key) {
  std::ifstream in(fs::path(QV_FRONTEND_DIR) / key.substr(1), std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PageFilesTest, EveryFrontendFileIsStoredAndDecompressesToItsExactBytes) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(QV_FRONTEND_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++count;
    // A file js/app_state.js under the directory becomes "/js/app_state.js", with forward slashes
    // on every platform.
    const std::string key = "/" + fs::relative(entry.path(), QV_FRONTEND_DIR).generic_string();
    const EmbeddedPageFile* file = find_page_file(key);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(file, nullptr) << key;
    EXPECT_EQ(decompress_page_file(*file), source_file(key)) << key;
  }
  // The loop finds each disk file in the store; equal counts rule out extra stored entries.
  EXPECT_EQ(count, kEmbeddedPageStore.file_count);
  for (const char* absent : {"/", "index.html", "/INDEX.html", "/index.htm", "/js", ""}) {
    EXPECT_EQ(find_page_file(absent), nullptr) << absent;
  }
}

TEST(PageFilesTest, RequestsFollowThePathRulesAndTypes) {
  const auto index = source_file("/index.html");
  struct Case {
    const char* url;
    const char* file;
    const char* type;
  } cases[] = {
      {"qv://localhost", "/index.html", "text/html"},
      {"qv://localhost/", "/index.html", "text/html"},
      {"qv://localhost/index.html", "/index.html", "text/html"},
      {"qv://localhost/index", "/index.html", "text/html"},
      {"qv://localhost/settings", "/index.html", "text/html"},
      {"qv://localhost/index%2Ehtml", "/index.html", "text/html"},
      {"qv://localhost/js/app_state.js?x=1#top", "/js/app_state.js", "text/javascript"},
      {"qv://localhost/js/app_state.js/", "/js/app_state.js", "text/javascript"},
      {"qv://localhost/styles.css#a?b", "/styles.css", "text/css"},
      {"qv://localhost/app.js", "/app.js", "text/javascript"},  // served, never loaded by the page
      {"qv://localhost/missing.css", "/index.html", "text/css"},
      {"https://elsewhere/styles.css", "/index.html", "text/html"},
      {"qv://localhost/../../etc/passwd", "/index.html", "text/html"},
  };
  // Body and type are chosen separately: "/missing.css" falls back to the bytes of index.html, yet
  // keeps text/css from the requested path, still with status 200.
  for (const Case& c : cases) {
    const PageResponse response = serve_page_request(c.url);
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(response.content_type, c.type) << c.url;
    EXPECT_EQ(response.body, source_file(c.file)) << c.url;
  }
}

TEST(ApplicationContextTest, WindowAndIconAreAsDeclared) {
  const ApplicationContext context = build_application_context();
  EXPECT_EQ(context.product_name, "Quorvantelis Wallet");
  // The unsigned suffix matches size() and avoids a signed comparison.
  EXPECT_EQ(context.identifier.size(), 23u);
  EXPECT_EQ(context.width, 1180);
  EXPECT_EQ(context.height, 760);
  EXPECT_EQ(context.min_width, 360);
  EXPECT_EQ(context.min_height, 620);
  EXPECT_EQ(context.icon_rgba.size(), 86436u);
}

}  // namespace
}  // namespace qv
