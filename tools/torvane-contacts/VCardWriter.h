#pragma once

// Address-book records as vCard 4.0 text: text values escaped (backslash, comma, semicolon, line
// ends), parameter values quoted and caret-encoded, lines folded at 75 octets without splitting a
// UTF-8 character, CRLF line ends. Records hold what ad servers sent, so values and parameters
// come out as UTF-8 (malformed bytes as U+FFFD) without control characters other than tab.
// Free functions; any thread.

#include <string>
#include <string_view>

namespace kit {
struct AddressBookRecord;
}

// A text value with "\", ",", ";" and line ends (CRLF, CR or LF, each as "\n") escaped.
std::string vCardEscapedText(std::string_view text);
// A parameter value: quoted when it holds ":", ";", "," or a space; "^", line ends and double
// quotes caret-encoded.
std::string vCardParameterValue(std::string_view value);
// One content line (without its CRLF) folded into lines of at most 75 octets, each ending CRLF.
std::string vCardFoldedLine(std::string_view line);
// The whole card, from BEGIN:VCARD to END:VCARD.
std::string vCardForRecord(const kit::AddressBookRecord& record);
