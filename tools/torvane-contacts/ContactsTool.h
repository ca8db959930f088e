#pragma once

// The torvane-contacts command: lists, shows and exports the records of the application's address
// book (the documents folder's, see kit::AddressBook).
//
//   torvane-contacts list                 one line per record: ID, kind, organization
//   torvane-contacts show NAME            every value of the organization NAME
//   torvane-contacts export --vcard [NAME]   vCard 4.0 of every record (or of NAME's)
//   torvane-contacts --help | --version   on standard output

#include <iosfwd>
#include <string>
#include <vector>

// Runs the command; returns the process exit status (0 success, 1 not found or no address book,
// 2 usage).
int runContactsTool(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);
