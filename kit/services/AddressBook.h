#pragma once

// kit::AddressBook: the device's address book, kept in an SQLite file in the documents folder
// ("AddressBook/AddressBook.sqlitedb"). Records are people or organizations with single values
// (organization, note, picture) and multi-values (phone numbers, e-mail addresses, postal
// addresses, web addresses: labelled entries in order). Postal addresses are dictionaries, stored
// as JSON text. Additions and removals are pending until `save`, which writes them all in one
// transaction; an address book closed without saving drops them. Every failure is an error with
// SQLite's message: a read that meets a damaged file fails rather than returning part of the
// records, and a book held by another writer fails at once (the main thread never waits for a
// lock). A file that fails to read is never deleted or recreated. Whoever opens one owns it; one
// thread at a time (the main thread).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Value.h"

struct sqlite3;

namespace kit {

inline constexpr const char* kAddressBookErrorDomain = "ABAddressBookErrorDomain";

enum class PersonKind { Person = 0, Organization = 1 };

// One labelled entry of a multi-value: a string, or a dictionary for postal addresses.
struct MultiValueEntry {
    std::string label;
    Value value;

    friend bool operator==(const MultiValueEntry&, const MultiValueEntry&) = default;
};
using MultiValue = std::vector<MultiValueEntry>;

struct AddressBookRecord {
    // Given by the address book when the record is added; -1 before.
    int64_t recordID = -1;
    PersonKind kind = PersonKind::Person;
    std::optional<std::string> organization;
    std::optional<std::string> note;
    std::optional<MultiValue> phones;
    std::optional<MultiValue> emails;
    std::optional<MultiValue> addresses;
    std::optional<MultiValue> urls;
    // The picture's bytes, as given.
    std::optional<std::string> imageData;
};

class AddressBook {
  public:
    enum class IfMissing { Create, Fail };

    // Opens the address book at `path` (a regular file; a symbolic link is not followed), with
    // `IfMissing::Create` creating the file and its tables when missing; nullptr (and *error)
    // when it cannot be opened, for an empty path too. A file this call created is removed again
    // when it cannot be set up.
    static std::unique_ptr<AddressBook> open(const std::string& path, IfMissing ifMissing,
                                             Error* error = nullptr);
    // Opens the application's address book in the documents folder, creating it when missing.
    static std::unique_ptr<AddressBook> create(Error* error = nullptr);
    // Empty when there is no documents folder.
    static std::string defaultPath();
    ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // Every record, in the order they were added, pending changes included; nothing (and *error)
    // when any of them cannot be read.
    std::optional<std::vector<AddressBookRecord>> copyArrayOfAllPeople(Error* error = nullptr);
    // Adds the record (pending until `save`) and sets its recordID.
    bool addRecord(AddressBookRecord& record, Error* error = nullptr);
    // Removes the record with that ID (pending until `save`).
    bool removeRecord(int64_t recordID, Error* error = nullptr);
    bool hasUnsavedChanges() const { return inTransaction_; }
    // Writes the pending changes in one transaction.
    bool save(Error* error = nullptr);
    // Drops the pending changes.
    void revert();

  private:
    struct DatabaseCloser {
        void operator()(sqlite3* db) const;
    };
    explicit AddressBook(sqlite3* db) : db_(db) {}
    bool execute(const char* sql, Error* error);
    // Sets *error to the database's last error and returns false.
    bool failed(Error* error) const;
    bool beginChanges(Error* error);
    bool insertMultiValue(int64_t recordID, int property, const MultiValue& values, Error* error);
    bool readMultiValues(std::vector<AddressBookRecord>& records, Error* error);
    Error lastError() const;

    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    bool inTransaction_ = false;
};

}  // namespace kit
