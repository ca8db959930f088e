#pragma once

// Text helpers shared by the whole system: trimming.
// Free functions on plain values; any thread.

#include <string_view>

namespace kit {

// `text` without ASCII white space and line ends at either end (header lines, files).
std::string_view trimmingWhitespace(std::string_view text);

// `text` (UTF-8) without white space and line ends at either end, the Unicode ones included:
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::string_view trimmingUnicodeWhitespace(std::string_view text);

}  // namespace kit
