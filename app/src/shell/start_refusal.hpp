// The message a wallet process shows when it does not start: a GTK message dialog with one
// Close button, shown only where a display can be opened, waited for until the user closes
// it. The caller has already written the same sentence to standard error.
#pragma once

#include <string>

namespace qv {

// `title` is the dialog's window title, `text` its sentence; `error` picks the error icon
// over the information icon. Answers at once when no display can be opened.
void show_start_refusal(const std::string& title, const std::string& text, bool error);

}  // namespace qv
