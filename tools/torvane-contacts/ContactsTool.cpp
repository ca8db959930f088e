/*
 * Implements the torvane-contacts command over the application's address book. runContactsTool
 * checks the arguments, opens the book and copies all its records. It then lists them, prints one
 * record through show, or writes vCards through vCardForRecord. Record text shown by list and show
 * passes through kit::terminalText, and matching picks records by exact organization name.
 */
#include "tools/torvane-contacts/ContactsTool.h"

#include <ostream>

#include "json/CJSONSerializer.h"
#include "kit/core/BundleInfo.h"
#include "kit/core/Text.h"
#include "kit/services/AddressBook.h"
#include "tools/torvane-contacts/VCardWriter.h"

namespace {

constexpr const char* kUsage =
    "usage: torvane-contacts list\n"
    "       torvane-contacts show NAME\n"
    "       torvane-contacts export --vcard [NAME]\n"
    "       torvane-contacts --help | --version\n";

constexpr const char* kHelp =
    "\nShows the address book that Torvane writes business cards into\n"
    "(AddressBook/AddressBook.sqlitedb in its documents folder).\n"
    "\n"
    "  list                  one line per record: ID, kind, organization\n"
    "  show NAME             every value of the organization NAME\n"
    "  export --vcard [NAME] every record (or NAME's) as vCard 4.0\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "Environment: TORVANE_DOCUMENTS, the documents folder (default $XDG_DATA_HOME/torvane,\n"
    "else ~/.local/share/torvane).\n"
    "Exit status: 0 success, 1 not found or no address book, 2 usage.\n";

// Answers --help and --version; false for any other arguments.
bool answerRequest(const std::vector<std::string>& arguments, std::ostream& out) {
    // Only a lone argument can be --help, -h or --version. Anything longer, such as "list --help",
    // goes on to the usage check in runContactsTool.
    if (arguments.size() != 1) {
        return false;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        out << kUsage << kHelp;
        return true;
    }
    if (arguments[0] == "--version") {
        out << "torvane-contacts " << kit::kBundleVersion << "\n";
        return true;
    }
    return false;
}

std::string kindName(kit::PersonKind kind) {
    return kind == kit::PersonKind::Organization ? "organization" : "person";
}

// Records hold what ad servers sent, so every text is printed through kit::terminalText.
std::string valueText(const kit::Value& value) {
    if (value.isString()) {
        return kit::terminalText(value.asString());
    }
    // A non-string value prints as its JSON text. If serialising throws kit::GenericException, "?"
    // stands in for that value instead of the exception leaving show.
    try {
        return kit::terminalText(velmo_json::CJSONSerializer::serializer()->serializeObject(value));
    } catch (const kit::GenericException&) {
        return "?";
    }
}

std::string organizationText(const kit::AddressBookRecord& record) {
    return kit::terminalText(record.organization.value_or(""));
}

void showMultiValue(std::ostream& out, const char* name,
                    const std::optional<kit::MultiValue>& values) {
    // A missing multi-value prints nothing. Each entry gives one line, such as "Phone (work):
    // ...".
    if (!values) {
        return;
    }
    for (const auto& entry : *values) {
        out << name << " (" << kit::terminalText(entry.label) << "): " << valueText(entry.value)
            << "\n";
    }
}

void show(std::ostream& out, const kit::AddressBookRecord& record) {
    out << "Organization: " << organizationText(record) << "\n";
    out << "Kind: " << kindName(record.kind) << "\n";
    showMultiValue(out, "Phone", record.phones);
    showMultiValue(out, "E-mail", record.emails);
    showMultiValue(out, "Address", record.addresses);
    showMultiValue(out, "URL", record.urls);
    if (record.note) {
        out << "Note: " << kit::terminalText(*record.note) << "\n";
    }
    if (record.imageData) {
        out << "Picture: " << record.imageData->size() << " bytes\n";
    }
}

std::vector<kit::AddressBookRecord> matching(const std::vector<kit::AddressBookRecord>& records,
                                             const std::string* name) {
    std::vector<kit::AddressBookRecord> found;
    for (const auto& record : records) {
        // A null name selects every record. Otherwise the optional organization must hold exactly
        // that text, so a record without one never matches.
        if (!name || record.organization == *name) {
            found.push_back(record);
        }
    }
    return found;
}

}  // namespace

int runContactsTool(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    if (answerRequest(arguments, out)) {
        return 0;
    }
    const std::string command = arguments.empty() ? "" : arguments[0];
    // Each command takes a fixed number of arguments: list none, show exactly one name, and export
    // --vcard plus an optional name. Anything else prints the usage and returns 2 before the book
    // is opened.
    bool isList = command == "list" && arguments.size() == 1;
    bool isShow = command == "show" && arguments.size() == 2;
    bool isExport = command == "export" && arguments.size() >= 2 && arguments.size() <= 3 &&
                    arguments[1] == "--vcard";
    if (!isList && !isShow && !isExport) {
        err << kUsage;
        return 2;
    }
    kit::Error error;
    auto book = kit::AddressBook::create(&error);
    if (!book) {
        err << "torvane-contacts: cannot open " << kit::AddressBook::defaultPath() << ": "
            << error.description.value_or("") << "\n";
        return 1;
    }
    auto records = book->copyArrayOfAllPeople();
    if (isList) {
        for (const auto& record : records) {
            out << record.recordID << "\t" << kindName(record.kind) << "\t"
                << organizationText(record) << "\n";
        }
        return 0;
    }
    // The name is the last argument only when there is one past the command's fixed part: "show X"
    // has two arguments, "export --vcard X" three. For a bare "export --vcard", name stays null
    // and every record is exported.
    const std::string* name = arguments.size() > (isShow ? 1u : 2u) ? &arguments.back() : nullptr;
    auto found = matching(records, name);
    // With a name, no match means status 1. The check also guarantees that found.front() below has
    // a record to show, since show always carries a name.
    if (name && found.empty()) {
        err << "torvane-contacts: no record for " << *name << "\n";
        return 1;
    }
    if (isShow) {
        // When several records share the organization, show prints only the first, while export
        // writes them all.
        show(out, found.front());
        return 0;
    }
    for (const auto& record : found) {
        out << vCardForRecord(record);
    }
    return 0;
}
