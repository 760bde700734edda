// Operating-system error texts in the form the wallet shows them: "<text> (os error N)".
#pragma once

#include <string>

namespace qv {

// "No such file or directory (os error 2)" for errno 2.
std::string os_error_text(int error_number);

// os_error_text(errno) at the moment of the call.
std::string last_os_error_text();

}  // namespace qv
