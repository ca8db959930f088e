#include "kit/services/AddressBook.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TemporaryDocuments.h"

namespace kit {
namespace {

class AddressBookTest : public ::testing::Test {
  protected:
    void SetUp() override { TemporaryDocuments::empty(TemporaryDocuments::folder()); }

    static AddressBookRecord organization(std::string name) {
        AddressBookRecord record;
        record.kind = PersonKind::Organization;
        record.organization = std::move(name);
        return record;
    }
};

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
    ASSERT_EQ(all.size(), 1u);
    const auto& read = all[0];
    EXPECT_EQ(read.kind, PersonKind::Organization);
    EXPECT_EQ(read.organization, record.organization);
    EXPECT_EQ(read.note, record.note);
    EXPECT_EQ(read.phones, record.phones);
    EXPECT_EQ(read.emails, record.emails);
    EXPECT_EQ(read.addresses, record.addresses);
    EXPECT_EQ(read.urls, record.urls);
    EXPECT_EQ(read.imageData, record.imageData);
}

TEST_F(AddressBookTest, UnsavedChangesAreDroppedAndRemovalsWaitForSave) {
    auto book = AddressBook::create();
    auto first = organization("First");
    ASSERT_TRUE(book->addRecord(first));
    ASSERT_TRUE(book->save());

    auto second = organization("Second");
    ASSERT_TRUE(book->addRecord(second));
    ASSERT_TRUE(book->removeRecord(first.recordID));
    EXPECT_TRUE(book->hasUnsavedChanges());
    EXPECT_EQ(book->copyArrayOfAllPeople().size(), 1u) << "pending changes are visible";
    book.reset();  // closed without saving

    book = AddressBook::create();
    auto all = book->copyArrayOfAllPeople();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].organization, "First");
    EXPECT_FALSE(book->removeRecord(12345));
}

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
    EXPECT_EQ(book->copyArrayOfAllPeople().at(0).addresses, record.addresses);

    EXPECT_EQ(AddressBook::open("/nonexistent-folder/book.sqlitedb", &error), nullptr);
    EXPECT_EQ(error.domain, kAddressBookErrorDomain);
}

}  // namespace
}  // namespace kit
