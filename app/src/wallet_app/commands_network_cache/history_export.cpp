/*
 * Saves a finished export text through the native save dialog. The format name picks an extension
 * and filter label, the suggested name is made to fit them, and the user's answer is turned into a
 * save target that is then written.
 */
#include "wallet_app/commands_network_cache/history_export.hpp"

#include "common/path_text.hpp"
#include "common/save_target.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/dialogs.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"

namespace qv {

namespace {

struct ExportFormat {
  std::string_view name;
  std::string_view extension;
  std::string_view filter_label;
};

constexpr ExportFormat kFormats[] = {{"json", "json", "JSON"}, {"xml", "xml", "XML"}, {"csv", "csv", "CSV"}};

}  // namespace

Result<std::optional<std::string>> save_history_export(std::string_view default_file_name, std::string_view format,
                                                       std::string_view contents) {
  const std::string wanted = ascii_lowercase(trim_white_space(format));
  const ExportFormat* chosen_format = nullptr;
  for (const ExportFormat& candidate : kFormats) {
    if (candidate.name == wanted) chosen_format = &candidate;
  }
  if (chosen_format == nullptr) return fail("Export format must be json, xml, or csv.");
  const std::string extension(chosen_format->extension);

  std::string suggested(trim_white_space(default_file_name));
  if (suggested.empty()) suggested = "quorvantelis-history." + extension;
  // For csv, "report" becomes "report.csv", "Report.CSV" is kept, and "report.json" becomes
  // "report.json.csv".
  if (!ascii_lowercase(suggested).ends_with("." + extension)) suggested += "." + extension;
  // The name becomes a path in the dialog; one holding a NUL would be cut short there.
  if (auto checked = path_from_text(suggested); !checked) return fail(checked.error());

  auto answer =
      dialogs::save_file(suggested, dialogs::FileFilter{std::string(chosen_format->filter_label), {extension}});
  if (!answer) return fail("Unable to open export save dialog", answer.error());
  // The outer result tells whether the dialog worked, the inner optional whether a file was
  // chosen. Cancelling is therefore a success without a path.
  if (!*answer) return std::optional<std::string>();

  // The extension is passed again because the user may have typed another name in the dialog. The
  // path returned below is the target's, which can differ from the dialog's answer.
  const auto target = save_target(**answer, extension);
  if (!target) return fail("Unable to save history export", target.error());
  if (auto written = write_save_target(*target, contents); !written) {
    return fail("Unable to save history export", written.error());
  }
  return std::optional<std::string>(path_display_text(target->path));
}

}  // namespace qv
