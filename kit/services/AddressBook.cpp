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

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

void bindOptionalText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text) {
        sqlite3_bind_text(statement, index, text->data(), int(text->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const void* bytes = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    return std::string(static_cast<const char*>(bytes), size_t(size));
}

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

std::unique_ptr<AddressBook> AddressBook::create(Error* error) {
    std::string folder =
        FileManager::appendingPathComponent(FileManager::documentsDirectory(), "AddressBook");
    FileManager::createDirectoryAtPath(folder, true);
    return open(defaultPath(), error);
}

std::unique_ptr<AddressBook> AddressBook::open(const std::string& path, Error* error) {
    sqlite3* db = nullptr;
    int status =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<AddressBook> book(new AddressBook(db));
    if (status != SQLITE_OK) {
        if (error) {
            *error = book->lastError();
        }
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    if (!book->execute("PRAGMA foreign_keys = ON;", error) || !book->execute(kSchema, error)) {
        return nullptr;
    }
    return book;
}

AddressBook::~AddressBook() {
    revert();
}

Error AddressBook::lastError() const {
    int code = db_ ? sqlite3_errcode(db_.get()) : SQLITE_CANTOPEN;
    return Error{kAddressBookErrorDomain, -code,
                 std::string(db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code))};
}

bool AddressBook::execute(const char* sql, Error* error) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) {
            *error = lastError();
        }
        return false;
    }
    return true;
}

bool AddressBook::beginChanges(Error* error) {
    if (inTransaction_) {
        return true;
    }
    inTransaction_ = execute("BEGIN IMMEDIATE;", error);
    return inTransaction_;
}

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

bool AddressBook::addRecord(AddressBookRecord& record, Error* error) {
    if (!beginChanges(error)) {
        return false;
    }
    auto insert = prepare(
        db_.get(), "INSERT INTO records (kind, organization, note, image) VALUES (?,?,?,?);");
    if (!insert) {
        if (error) {
            *error = lastError();
        }
        return false;
    }
    sqlite3_bind_int(insert.get(), 1, int(record.kind));
    bindOptionalText(insert.get(), 2, record.organization);
    bindOptionalText(insert.get(), 3, record.note);
    if (record.imageData) {
        sqlite3_bind_blob(insert.get(), 4, record.imageData->data(), int(record.imageData->size()),
                          SQLITE_TRANSIENT);
    }
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        if (error) {
            *error = lastError();
        }
        return false;
    }
    int64_t id = sqlite3_last_insert_rowid(db_.get());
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
    for (size_t position = 0; position < values.size(); ++position) {
        auto text = encodeValue(property, values[position].value);
        if (!text) {
            if (error) {
                *error = Error{kAddressBookErrorDomain, -1, "Value of the wrong type"};
            }
            return false;
        }
        bool inserted = false;
        if (insert) {
            sqlite3_reset(insert.get());
            sqlite3_bind_int64(insert.get(), 1, recordID);
            sqlite3_bind_int(insert.get(), 2, property);
            sqlite3_bind_int64(insert.get(), 3, int64_t(position));
            bindOptionalText(insert.get(), 4, values[position].label);
            bindOptionalText(insert.get(), 5, *text);
            inserted = sqlite3_step(insert.get()) == SQLITE_DONE;
        }
        if (!inserted) {
            if (error) {
                *error = lastError();
            }
            return false;
        }
    }
    return true;
}

bool AddressBook::removeRecord(int64_t recordID, Error* error) {
    if (!beginChanges(error)) {
        return false;
    }
    auto remove = prepare(db_.get(), "DELETE FROM records WHERE id = ?;");
    if (!remove) {
        if (error) {
            *error = lastError();
        }
        return false;
    }
    sqlite3_bind_int64(remove.get(), 1, recordID);
    if (sqlite3_step(remove.get()) != SQLITE_DONE || sqlite3_changes(db_.get()) == 0) {
        if (error) {
            *error = Error{kAddressBookErrorDomain, -2, "No such record"};
        }
        return false;
    }
    return true;
}

std::vector<AddressBookRecord> AddressBook::copyArrayOfAllPeople(Error* error) {
    std::vector<AddressBookRecord> records;
    auto select =
        prepare(db_.get(), "SELECT id, kind, organization, note, image FROM records ORDER BY id;");
    if (!select) {
        if (error) {
            *error = lastError();
        }
        return records;
    }
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        AddressBookRecord record;
        record.recordID = sqlite3_column_int64(select.get(), 0);
        record.kind = sqlite3_column_int(select.get(), 1) == int(PersonKind::Organization)
                          ? PersonKind::Organization
                          : PersonKind::Person;
        record.organization = columnText(select.get(), 2);
        record.note = columnText(select.get(), 3);
        record.imageData = columnText(select.get(), 4);
        records.push_back(std::move(record));
    }
    readMultiValues(records, error);
    return records;
}

bool AddressBook::readMultiValues(std::vector<AddressBookRecord>& records, Error* error) {
    std::map<int64_t, AddressBookRecord*> byID;
    for (auto& record : records) {
        byID[record.recordID] = &record;
    }
    auto select = prepare(db_.get(),
                          "SELECT record, property, label, value FROM multivalues "
                          "ORDER BY record, property, position;");
    if (!select) {
        if (error) {
            *error = lastError();
        }
        return false;
    }
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        auto found = byID.find(sqlite3_column_int64(select.get(), 0));
        if (found == byID.end()) {
            continue;
        }
        int property = sqlite3_column_int(select.get(), 1);
        auto& values = multiValueOf(*found->second, property);
        if (!values) {
            values.emplace();
        }
        values->push_back({columnText(select.get(), 2).value_or(""),
                           decodeValue(property, columnText(select.get(), 3).value_or(""))});
    }
    return true;
}

}  // namespace kit
