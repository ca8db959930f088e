#pragma once

// The strings-table reader: turns the text of a strings file into a dictionary of key text to
// translated text. Accepts `"key" = "value";` entries (unquoted words allowed, `"key";` meaning
// the key maps to itself), an optional enclosing `{ … }`, /* */ and // comments, the escapes
// \" \\ \' \n \t \r \a \b \f \v, \uXXXX (UTF-16, pairs joined) and octal \ooo, in UTF-8 or in
// UTF-16 with a byte-order mark. Later duplicates replace earlier ones. Pure functions; any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// The table, or nothing when the text is not a flat dictionary of strings.
std::optional<StringsTable> propertyListFromStringsData(std::string_view data);

}  // namespace kit
