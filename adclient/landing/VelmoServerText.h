#pragma once

// Text that arrives from the ad server and is shown to the user: filling a localized format with
// it, and making it fit for an alert. Free functions; any thread.

#include <string>
#include <string_view>

namespace velmo {

// `format` with its first "%@" replaced by `argument` and every "%%" by "%". The format comes from
// a downloaded strings table, so nothing else in it is interpreted.
std::string velmoStringWithFormat(std::string_view format, std::string_view argument);

// `text` as an alert may show it: bytes that are not UTF-8 become U+FFFD, control characters
// (line ends included) become spaces, and text longer than `maximumBytes` is cut at a character
// boundary and ends in "…".
std::string velmoAlertText(std::string_view text, size_t maximumBytes = 256);

}  // namespace velmo
