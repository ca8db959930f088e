/*
 * Exercises kit::AddressBook, a record store kept in a SQLite file under the documents folder,
 * through save, revert and reopen cycles. Each test starts from an emptied temporary documents
 * folder, so AddressBook::create() opens a fresh book at defaultPath(). addRecord and removeRecord
 * stay pending until save(), and reopening shows only saved state. Further tests damage, lock or
 * replace the file and check that failures surface as errors in kAddressBookErrorDomain, with the
 * file on disk left as it was.
 */
#include "kit/services/AddressBook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kit/core/FileManager.h"
#include "tests/support/DamagedAddressBook.h"
#include "tests/support/TemporaryDocuments.h"

namespace kit {
namespace {

class AddressBookTest : public ::testing::Test {
  protected:
    void SetUp() override { TemporaryDocuments::empty(TemporaryDocuments::folder()); }

    // recordID is left unset here; addRecord writes the assigned id back into the record.
    static AddressBookRecord organization(std::string name) {
        AddressBookRecord record;
        record.kind = PersonKind::Organization;
        record.organization = std::move(name);
        return record;
    }
};

// The first book is scoped so it is destroyed before reopening, which makes the second create()
// read from disk. The image bytes are built with an explicit length of 7 so the embedded zero byte
// is kept and must survive the round trip.
TEST_F(AddressBookTest, EveryKindOfValueSurvivesSavingAndReopening) {
    AddressBookRecord record = organization("Velmo Pizza");
    record.note = "Open late";
    record.phones = MultiValue{{"main", Value("555-1234")}, {"fax", Value("555-9999")}};
    record.emails = MultiValue{{"work", Value("pizza@example.com")}};
    record.addresses = MultiValue{
        {"shop", Value::dictionary({{"Street", Value("1 Main St")}, {"ZIP", Value("94000")}})}};
    record.urls = MultiValue{{"home", Value("http://example.com/")}};
    record.imageData = std::string("\x89PNG\0\x01\x02", 7);
    {
        auto book = AddressBook::create();
        ASSERT_TRUE(book);
        ASSERT_TRUE(book->addRecord(record));
        EXPECT_GT(record.recordID, 0);
        ASSERT_TRUE(book->save());
    }
    EXPECT_TRUE(
        std::filesystem::exists(TemporaryDocuments::folder() / "AddressBook/AddressBook.sqlitedb"));
    auto book = AddressBook::create();
    auto all = book->copyArrayOfAllPeople();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    const auto& read = (*all)[0];
    EXPECT_EQ(read.kind, PersonKind::Organization);
    EXPECT_EQ(read.organization, record.organization);
    EXPECT_EQ(read.note, record.note);
    EXPECT_EQ(read.phones, record.phones);
    EXPECT_EQ(read.emails, record.emails);
    EXPECT_EQ(read.addresses, record.addresses);
    EXPECT_EQ(read.urls, record.urls);
    EXPECT_EQ(read.imageData, record.imageData);
}

// After First is saved, adding Second and removing First are both pending. The open book lists one
// record (Second), but dropping it without save() leaves First as the only saved record.
TEST_F(AddressBookTest, UnsavedChangesAreDroppedAndRemovalsWaitForSave) {
    auto book = AddressBook::create();
    auto first = organization("First");
    ASSERT_TRUE(book->addRecord(first));
    ASSERT_TRUE(book->save());

    auto second = organization("Second");
    ASSERT_TRUE(book->addRecord(second));
    ASSERT_TRUE(book->removeRecord(first.recordID));
    EXPECT_TRUE(book->hasUnsavedChanges());
    EXPECT_EQ(book->copyArrayOfAllPeople()->size(), 1u) << "pending changes are visible";
    book.reset();  // closed without saving

    book = AddressBook::create();
    auto all = book->copyArrayOfAllPeople();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].organization, "First");
    // Removing an id that is not in the book returns false.
    EXPECT_FALSE(book->removeRecord(12345));
}

// addRecord refuses a phone value that is not text and reports an error. revert() discards
// whatever that failed call left pending before the record is retried without phones. An address
// holding an array instead of a dictionary is stored and read back as is.
TEST_F(AddressBookTest, AnAddressThatIsNoDictionaryIsStillReadBackAndABadPathFails) {
    auto book = AddressBook::create();
    auto record = organization("Odd");
    record.addresses = MultiValue{{"list", Value::array({Value(1), Value("two")})}};
    record.phones = MultiValue{{"bad", Value(5)}};
    Error error;
    EXPECT_FALSE(book->addRecord(record, &error)) << "a phone number must be text";
    EXPECT_EQ(error.domain, kAddressBookErrorDomain);
    book->revert();
    record.phones.reset();
    ASSERT_TRUE(book->addRecord(record));
    ASSERT_TRUE(book->save());
    EXPECT_EQ(book->copyArrayOfAllPeople()->at(0).addresses, record.addresses);

    // The folder in this path does not exist, so even IfMissing::Create cannot make the file; open
    // returns null with an address-book error.
    EXPECT_EQ(AddressBook::open("/nonexistent-folder/book.sqlitedb", AddressBook::IfMissing::Create,
                                &error),
              nullptr);
    EXPECT_EQ(error.domain, kAddressBookErrorDomain);
}

// A read failure yields a fixed placeholder string rather than no value.
std::string fileBytes(const std::string& path) {
    return FileManager::contentsAtPath(path).value_or("<unreadable>");
}

// The support helper writes a book whose first pages are sound but which contains a damaged page.
// Opening succeeds, but listing all people must fail with SQLite's malformed-image message instead
// of returning fewer records. The file bytes are compared before and after to show nothing rewrote
// or repaired it.
TEST_F(AddressBookTest, ADamagedPageIsAnErrorNeverAShortList) {
    const std::string path = AddressBook::defaultPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    velmo::test::writeAddressBookWithDamagedPage(path);
    const std::string before = fileBytes(path);

    Error error;
    auto book = AddressBook::create(&error);
    ASSERT_TRUE(book) << "the first pages are sound";
    EXPECT_EQ(book->copyArrayOfAllPeople(&error), std::nullopt);
    EXPECT_EQ(error.domain, kAddressBookErrorDomain);
    EXPECT_EQ(error.description, "database disk image is malformed");
    book.reset();
    EXPECT_EQ(fileBytes(path), before) << "the user's file is kept as it was";
}

// The lock is held on the saved file from outside the book. Both a write and a read are then
// expected to fail with SQLite's database-is-locked message.
TEST_F(AddressBookTest, ABookHeldByAnotherWriterFailsAtOnce) {
    auto book = AddressBook::create();
    auto first = organization("First");
    ASSERT_TRUE(book->addRecord(first));
    ASSERT_TRUE(book->save());
    velmo::test::AddressBookLock lock(AddressBook::defaultPath());
    ASSERT_TRUE(lock.locked());

    Error error;
    auto second = organization("Second");
    EXPECT_FALSE(book->addRecord(second, &error));
    EXPECT_EQ(error.description, "database is locked");
    EXPECT_EQ(book->copyArrayOfAllPeople(&error), std::nullopt);
    EXPECT_EQ(error.description, "database is locked");
}

// open must accept only a regular file. A symbolic link to a valid book, a FIFO, a path below a
// regular file and an empty path are refused even with IfMissing::Create, and IfMissing::Fail
// refuses a missing file. Each refusal must carry a non-empty description in
// kAddressBookErrorDomain.
TEST_F(AddressBookTest, OnlyARegularFileAtAGivenPathIsOpened) {
    namespace fs = std::filesystem;
    const fs::path folder = TemporaryDocuments::folder() / "books";
    fs::create_directories(folder);
    ASSERT_TRUE(
        AddressBook::open((folder / "real.sqlitedb").string(), AddressBook::IfMissing::Create));
    fs::create_symlink(folder / "real.sqlitedb", folder / "link.sqlitedb");
    ASSERT_EQ(::mkfifo((folder / "fifo.sqlitedb").c_str(), 0644), 0);
    ASSERT_TRUE(FileManager::writeAtomically((folder / "file").string(), "not a folder"));

    static const struct {
        const char* name;
        std::string path;
        AddressBook::IfMissing ifMissing;
        bool opens;
    } cases[] = {
        {"the book", "real.sqlitedb", AddressBook::IfMissing::Fail, true},
        {"no path (no documents folder)", "", AddressBook::IfMissing::Create, false},
        {"missing, not to be created", "missing.sqlitedb", AddressBook::IfMissing::Fail, false},
        {"a symbolic link to a book", "link.sqlitedb", AddressBook::IfMissing::Create, false},
        {"a FIFO", "fifo.sqlitedb", AddressBook::IfMissing::Create, false},
        {"below a regular file", "file/book.sqlitedb", AddressBook::IfMissing::Create, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.path.empty() ? "" : (folder / c.path).string();
        Error error;
        EXPECT_EQ(AddressBook::open(path, c.ifMissing, &error) != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(error.domain, kAddressBookErrorDomain);
            EXPECT_FALSE(error.description.value_or("").empty());
        }
    }
    // Refusals must leave the folder as it was: the missing book is not created, and
    // symlink_status shows the FIFO is still a FIFO.
    EXPECT_FALSE(fs::exists(folder / "missing.sqlitedb"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "fifo.sqlitedb")));
}

// While the NoRoomForFiles guard is in scope, create() must return null. Afterwards the book's
// folder must be empty, with no half-made database or journal.
TEST_F(AddressBookTest, ABookThatCannotBeWrittenLeavesNoFileBehind) {
    Error error;
    {
        velmo::test::NoRoomForFiles full;
        EXPECT_EQ(AddressBook::create(&error), nullptr);
    }
    EXPECT_EQ(error.domain, kAddressBookErrorDomain);
    auto folder = std::filesystem::path(AddressBook::defaultPath()).parent_path();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no empty database, no journal";
}

}  // namespace
}  // namespace kit
