/*
 * Keeps address-book records in a SQLite file with two tables: `records` holds each record's
 * single fields, and `multivalues` holds its phones, emails, addresses and URLs as ordered
 * label/value rows. `open` opens or creates the file, turns on foreign keys so deleting a record
 * also deletes its multi-value rows, and applies the schema; `create` first makes the folder under
 * the documents directory. Writes run inside one transaction that `addRecord` and `removeRecord`
 * begin on demand, `save` commits, and `revert` or destruction rolls back. `copyArrayOfAllPeople`
 * reads every record, then attaches the multi-values in one ordered pass.
 */
#include "kit/services/AddressBook.h"

#include <sqlite3.h>

#include <map>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "kit/core/FileManager.h"

namespace kit {

namespace {

// The multi-value properties, as stored in the `multivalues` table.
enum Property : int { PhoneProperty = 3, EmailProperty = 4, AddressProperty = 5, URLProperty = 22 };

// "IF NOT EXISTS" lets this run on every open. The primary key (record, property, position) gives
// each value one slot and one order within its property.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " kind INTEGER NOT NULL,"
    " organization TEXT,"
    " note TEXT,"
    " image BLOB);"
    "CREATE TABLE IF NOT EXISTS multivalues ("
    " record INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,"
    " property INTEGER NOT NULL,"
    " position INTEGER NOT NULL,"
    " label TEXT NOT NULL,"
    " value TEXT NOT NULL,"
    " PRIMARY KEY (record, property, position));";

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Returns null when SQLite cannot compile the statement; callers then report `lastError` through
// `failed`.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// An empty optional is stored as SQL NULL, not as an empty string. SQLITE_TRANSIENT makes SQLite
// copy the bytes, so the string may be destroyed before the statement is stepped.
bool bindOptionalText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    int status = text ? sqlite3_bind_text64(statement, index, text->data(), text->size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8)
                      : sqlite3_bind_null(statement, index);
    return status == SQLITE_OK;
}

bool bindOptionalBlob(sqlite3_stmt* statement, int index, const std::optional<std::string>& bytes) {
    int status = bytes ? sqlite3_bind_blob64(statement, index, bytes->data(), bytes->size(),
                                             SQLITE_TRANSIENT)
                       : sqlite3_bind_null(statement, index);
    return status == SQLITE_OK;
}

// Reads through the blob accessor so that TEXT and BLOB columns (the image too) come back byte for
// byte, embedded zero bytes included. NULL gives an empty optional, which keeps it apart from "".
std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const void* bytes = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    return std::string(static_cast<const char*>(bytes), size_t(size));
}

// Every property code other than 3, 4 and 5 lands in `urls`.
std::optional<MultiValue>& multiValueOf(AddressBookRecord& record, int property) {
    switch (property) {
        case PhoneProperty:
            return record.phones;
        case EmailProperty:
            return record.emails;
        case AddressProperty:
            return record.addresses;
        default:
            return record.urls;
    }
}

// Strings are stored as they are, dictionaries (and any other value) as JSON text.
std::optional<std::string> encodeValue(int property, const Value& value) {
    // Any property but addresses must hold a string. Any other value gives nothing, which
    // `insertMultiValue` reports as "Value of the wrong type". A serializer exception is turned
    // into nothing as well.
    if (property != AddressProperty) {
        return value.isString() ? std::optional<std::string>(std::string(value.asString()))
                                : std::nullopt;
    }
    try {
        return velmo_json::CJSONSerializer::serializer()->serializeObject(value);
    } catch (const GenericException&) {
        return std::nullopt;
    }
}

// SQLite result codes are negated, so SQLITE_CANTOPEN (14) becomes -14.
Error addressBookError(int code, std::string description) {
    return Error{kAddressBookErrorDomain, -code, std::move(description)};
}

// Removes the database file and its journal when this process just created them.
void removeCreatedDatabase(const std::string& path) {
    // The suffixes cover the side files of both rollback-journal and WAL modes.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        FileManager::removeItemAtPath(path + suffix);
    }
}

// Address JSON that does not parse reads back as an empty dictionary instead of failing the whole
// read.
Value decodeValue(int property, const std::string& text) {
    if (property != AddressProperty) {
        return Value(text);
    }
    auto value = velmo_json::CJSONDeserializer::deserializer()->deserialize(text);
    return value ? *value : Value::dictionary({});
}

}  // namespace

void AddressBook::DatabaseCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

std::string AddressBook::defaultPath() {
    return FileManager::appendingPathComponent(FileManager::documentsDirectory(),
                                               "AddressBook/AddressBook.sqlitedb");
}

// The result of making the folder is not checked; a missing folder shows up as a failure from
// `open`.
std::unique_ptr<AddressBook> AddressBook::create(Error* error) {
    std::string folder =
        FileManager::appendingPathComponent(FileManager::documentsDirectory(), "AddressBook");
    if (!folder.empty()) {
        FileManager::createDirectoryAtPath(folder, true);
    }
    return open(defaultPath(), IfMissing::Create, error);
}

std::unique_ptr<AddressBook> AddressBook::open(const std::string& path, IfMissing ifMissing,
                                               Error* error) {
    auto fail = [&](std::string description) -> std::unique_ptr<AddressBook> {
        if (error) {
            *error = addressBookError(SQLITE_CANTOPEN, std::move(description));
        }
        return nullptr;
    };
    // An empty name would give SQLite's private temporary database, gone when it closes.
    if (path.empty()) {
        return fail("There is no documents folder for the address book");
    }
    // A path that exists must be a regular file. Together with SQLITE_OPEN_NOFOLLOW, this refuses
    // directories and symbolic links.
    auto existing = FileManager::attributesOfItemAtPath(path);
    if (existing && !existing->isRegularFile) {
        return fail("The address book " + path + " is not a regular file");
    }
    if (!existing && ifMissing == IfMissing::Fail) {
        return fail("There is no address book at " + path);
    }
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE is passed only when no file was found, so IfMissing::Fail never makes
    // one.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                (existing ? 0 : SQLITE_OPEN_CREATE);
    int status = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // The handle is wrapped even when opening failed. Its error message stays readable for
    // `failed`, and DatabaseCloser closes it when `book` is reset.
    std::unique_ptr<AddressBook> book(new AddressBook(db));
    bool ready = status == SQLITE_OK ? book->execute("PRAGMA foreign_keys = ON;", error) &&
                                           book->execute(kSchema, error)
                                     : book->failed(error);
    // Only files that this call created are removed; a database that already existed is left as it
    // was.
    if (!ready) {
        book.reset();
        if (!existing) {
            removeCreatedDatabase(path);
        }
    }
    return book;
}

// Changes that were not saved are rolled back.
AddressBook::~AddressBook() {
    revert();
}

Error AddressBook::lastError() const {
    // Without a handle, SQLITE_CANTOPEN and SQLite's generic text for it are reported.
    int code = db_ ? sqlite3_errcode(db_.get()) : SQLITE_CANTOPEN;
    return addressBookError(code, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code));
}

bool AddressBook::failed(Error* error) const {
    if (error) {
        *error = lastError();
    }
    return false;
}

bool AddressBook::execute(const char* sql, Error* error) {
    // Always false on failure, with the error filled in by `failed`.
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK || failed(error);
}

// Calling it again inside a transaction does nothing. IMMEDIATE takes the write lock at once, so a
// busy database fails here rather than at a later statement.
bool AddressBook::beginChanges(Error* error) {
    if (inTransaction_) {
        return true;
    }
    inTransaction_ = execute("BEGIN IMMEDIATE;", error);
    return inTransaction_;
}

// With nothing begun this succeeds. A failed COMMIT rolls everything back and ends the
// transaction.
bool AddressBook::save(Error* error) {
    if (!inTransaction_) {
        return true;
    }
    if (!execute("COMMIT;", error)) {
        revert();
        return false;
    }
    inTransaction_ = false;
    return true;
}

void AddressBook::revert() {
    if (inTransaction_) {
        execute("ROLLBACK;", nullptr);
        inTransaction_ = false;
    }
}

// On failure the transaction stays open with whatever rows were already written; `revert` discards
// them and `save` would keep them.
bool AddressBook::addRecord(AddressBookRecord& record, Error* error) {
    if (!beginChanges(error)) {
        return false;
    }
    auto insert = prepare(
        db_.get(), "INSERT INTO records (kind, organization, note, image) VALUES (?,?,?,?);");
    bool inserted = insert && sqlite3_bind_int(insert.get(), 1, int(record.kind)) == SQLITE_OK &&
                    bindOptionalText(insert.get(), 2, record.organization) &&
                    bindOptionalText(insert.get(), 3, record.note) &&
                    bindOptionalBlob(insert.get(), 4, record.imageData) &&
                    sqlite3_step(insert.get()) == SQLITE_DONE;
    if (!inserted) {
        return failed(error);
    }
    // `recordID` is set only after every multi-value row is in, so a failed add leaves the
    // caller's record unchanged.
    int64_t id = sqlite3_last_insert_rowid(db_.get());
    // A property with no value is skipped. An empty list writes no rows and, once read back, comes
    // back as no value at all.
    for (auto [property, values] :
         {std::pair{PhoneProperty, &record.phones}, std::pair{EmailProperty, &record.emails},
          std::pair{AddressProperty, &record.addresses}, std::pair{URLProperty, &record.urls}}) {
        if (*values && !insertMultiValue(id, property, **values, error)) {
            return false;
        }
    }
    record.recordID = id;
    return true;
}

bool AddressBook::insertMultiValue(int64_t recordID, int property, const MultiValue& values,
                                   Error* error) {
    auto insert = prepare(db_.get(),
                          "INSERT INTO multivalues (record, property, position, label, value) "
                          "VALUES (?,?,?,?,?);");
    if (!insert) {
        return failed(error);
    }
    // The index in the list becomes `position`; for example, the second phone is stored at
    // position 1.
    for (size_t position = 0; position < values.size(); ++position) {
        auto text = encodeValue(property, values[position].value);
        if (!text) {
            if (error) {
                *error = Error{kAddressBookErrorDomain, -1, "Value of the wrong type"};
            }
            return false;
        }
        // The one prepared statement is reset and rebound for each row. Binding replaces the
        // values of the row before.
        bool inserted = sqlite3_reset(insert.get()) == SQLITE_OK &&
                        sqlite3_bind_int64(insert.get(), 1, recordID) == SQLITE_OK &&
                        sqlite3_bind_int(insert.get(), 2, property) == SQLITE_OK &&
                        sqlite3_bind_int64(insert.get(), 3, int64_t(position)) == SQLITE_OK &&
                        bindOptionalText(insert.get(), 4, values[position].label) &&
                        bindOptionalText(insert.get(), 5, *text) &&
                        sqlite3_step(insert.get()) == SQLITE_DONE;
        if (!inserted) {
            return failed(error);
        }
    }
    return true;
}

bool AddressBook::removeRecord(int64_t recordID, Error* error) {
    if (!beginChanges(error)) {
        return false;
    }
    auto remove = prepare(db_.get(), "DELETE FROM records WHERE id = ?;");
    bool removed = remove && sqlite3_bind_int64(remove.get(), 1, recordID) == SQLITE_OK &&
                   sqlite3_step(remove.get()) == SQLITE_DONE;
    if (!removed) {
        return failed(error);
    }
    // No error from the statement but zero changed rows means no record had that id. This is
    // reported as -2 and is not a SQLite code.
    if (sqlite3_changes(db_.get()) == 0) {
        if (error) {
            *error = Error{kAddressBookErrorDomain, -2, "No such record"};
        }
        return false;
    }
    return true;
}

std::optional<std::vector<AddressBookRecord>> AddressBook::copyArrayOfAllPeople(Error* error) {
    auto select =
        prepare(db_.get(), "SELECT id, kind, organization, note, image FROM records ORDER BY id;");
    if (!select) {
        failed(error);
        return std::nullopt;
    }
    std::vector<AddressBookRecord> records;
    int status;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        AddressBookRecord record;
        record.recordID = sqlite3_column_int64(select.get(), 0);
        // Any stored kind other than Organization reads back as Person.
        record.kind = sqlite3_column_int(select.get(), 1) == int(PersonKind::Organization)
                          ? PersonKind::Organization
                          : PersonKind::Person;
        record.organization = columnText(select.get(), 2);
        record.note = columnText(select.get(), 3);
        record.imageData = columnText(select.get(), 4);
        records.push_back(std::move(record));
    }
    if (status != SQLITE_DONE) {
        failed(error);
        return std::nullopt;
    }
    if (!readMultiValues(records, error)) {
        return std::nullopt;
    }
    return records;
}

bool AddressBook::readMultiValues(std::vector<AddressBookRecord>& records, Error* error) {
    // The pointers stay valid because `records` is not resized from here on. Rows whose record is
    // missing from the map are skipped.
    std::map<int64_t, AddressBookRecord*> byID;
    for (auto& record : records) {
        byID[record.recordID] = &record;
    }
    auto select = prepare(db_.get(),
                          "SELECT record, property, label, value FROM multivalues "
                          "ORDER BY record, property, position;");
    if (!select) {
        return failed(error);
    }
    int status;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        auto found = byID.find(sqlite3_column_int64(select.get(), 0));
        if (found == byID.end()) {
            continue;
        }
        int property = sqlite3_column_int(select.get(), 1);
        auto& values = multiValueOf(*found->second, property);
        if (!values) {
            values.emplace();
        }
        // A NULL label or value reads as "". The ORDER BY on position makes `push_back` rebuild
        // each list in its stored order.
        values->push_back({columnText(select.get(), 2).value_or(""),
                           decodeValue(property, columnText(select.get(), 3).value_or(""))});
    }
    // The loop also ends on an error status, which is reported here.
    return status == SQLITE_DONE || failed(error);
}

}  // namespace kit
