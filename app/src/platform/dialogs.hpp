// Native file dialogs, shown by the desktop's dialog program: kdialog on a KDE desktop
// (XDG_CURRENT_DESKTOP exactly "KDE") when installed, otherwise zenity when installed,
// otherwise kdialog when installed; each is looked up in PATH's absolute folders only
// (`program_on_path`), never in the working folder.
//
// A save dialog is given no start folder of its own: it opens in the working folder (where a
// desktop launcher, and ./run, start the wallet: the user's home folder), and the user
// chooses the folder. The suggested name is given as each program shows it: to zenity as the
// name, to kdialog as a full path in the working folder.
//
// The program is started directly with an argument vector (never through a shell) and
// reaped; every path or name it is given is passed so that it can never be read as an
// option. Each call blocks its thread until the user closes the dialog.
//
// Answers: the chosen path; absent when the user cancelled (exit status 1); or one of the
// errors "cannot find any dialog implementation (kdialog/zenity)" (DISPLAY unset or empty,
// or no program installed), "system error or I/O failure" (the program could not be
// started or its answer read) and "failed to parse the string returned from
// implementation" (killed, or an exit status other than 0 and 1).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv::dialogs {

inline constexpr std::string_view kNoDialogProgramText = "cannot find any dialog implementation (kdialog/zenity)";
inline constexpr std::string_view kDialogSystemErrorText = "system error or I/O failure";
inline constexpr std::string_view kDialogBadAnswerText = "failed to parse the string returned from implementation";

// One name filter: "PNG Image" for the extensions {"png"}.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

using DialogAnswer = Result<std::optional<std::filesystem::path>>;

// Open one existing file, starting in `start_folder` when given.
DialogAnswer open_file(const std::optional<std::filesystem::path>& start_folder, const FileFilter& filter);

// Choose where to save, proposing `suggested_name` (a file name) in the working folder.
DialogAnswer save_file(std::string_view suggested_name, const FileFilter& filter);

// Choose a folder, starting in `start_folder` when given.
DialogAnswer pick_folder(const std::optional<std::filesystem::path>& start_folder);

// The answer of a dialog program from how it ended (a waitpid status) and what it wrote on
// its standard output: exit status 1 is a cancel, 0 a path (line ends after it dropped; an
// empty answer is a cancel), anything else the bad-answer error.
DialogAnswer dialog_answer(int wait_status, std::string_view output);

}  // namespace qv::dialogs
