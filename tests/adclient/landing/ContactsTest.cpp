// Business cards from click responses: the confirmation alert, the address-book record it writes
// (on a temporary documents folder), the picture and the acquisition report (against loopback).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "adclient/landing/VelmoClickToContactsAlert.h"
#include "adclient/landing/VelmoContact.h"
#include "kit/core/EventLog.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/services/AddressBook.h"
#include "kit/ui/Application.h"
#include "kit/ui/controls/ModalPanel.h"
#include "tests/support/DamagedAddressBook.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

using kit::Value;

// Drives the click-to-contacts alert end to end against a real address book in an emptied
// temporary documents folder, and against a loopback HTTP server whose four routes are registered
// in SetUp. Each test builds a contact dictionary, usually through pizza(), passes it to
// VelmoClickToContactsAlert::initWithContact, shows the alert and presses a button. It then reads
// the book back through records() and checks log lines, captured events and server requests. The
// picture download and the acquisition report finish later, so tests spin the main run loop until
// a weak pointer to the alert or contact expires. The two constants are the exact log lines
// counted to tell a replacing add from a plain one.
constexpr const char* kDuplicateLine =
    "Address Velmo Pizza is already in the address book.  Erasing the old entry before adding the "
    "new one.";
constexpr const char* kAddedLine = "Added contact Velmo Pizza to the address book.";

// Renders a 4x4 solid red image and returns its PNG bytes. The /photo.png route serves this, and
// the picture test compares the stored image data with a fresh call, so two renders must give
// identical bytes.
std::string pngPicture() {
    return kit::Image::render({4, 4},
                              [](kit::GraphicsContext& context) {
                                  context.setFillColor(kit::Color::colorWithRed(1, 0, 0, 1));
                                  context.fillRect(kit::Rect::make(0, 0, 4, 4));
                              })
        ->pngData();
}

class ContactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A real clock, so runUntil below waits in wall time for the loopback server's answers.
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        kit::Application::shared().resetForTesting();
        // No address book file is left from an earlier test, so each test starts with an empty
        // book.
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        auto& http = server.server();
        // The routes: /photo.png is a valid PNG, /not-a-picture is HTML, /acquired answers "ok"
        // and /broken is a 500 with no body.
        http.Get("/photo.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(pngPicture(), "image/png");
        });
        http.Get("/not-a-picture", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>Sorry</html>", "text/html");
        });
        http.Get("/acquired", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        http.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
        });
        // Started only after every route is registered.
        server.start();
    }
    void TearDown() override {
        // Closes every panel still open, such as the "Whoops" panel of a failed save, with index
        // -1, which is neither Cancel (0) nor Add (1). The loop ends only once topmost() returns
        // nothing.
        while (auto panel = kit::ModalPanel::topmost()) {
            panel->dismissWithClickedButtonIndex(-1);
        }
        kit::Application::shared().resetForTesting();
    }

    static std::vector<kit::AddressBookRecord> records() {
        // value() unwraps the read; all people in the default book come back in stored order,
        // which the replace test relies on.
        return kit::AddressBook::create()->copyArrayOfAllPeople().value();
    }
    // Stores an organization record with note "old" so a later add can be shown to replace it. An
    // ASSERT failing here only returns from this helper, not from the test.
    static void addExisting(const std::string& organization) {
        auto book = kit::AddressBook::create();
        kit::AddressBookRecord record;
        record.kind = kit::PersonKind::Organization;
        record.organization = organization;
        record.note = "old";
        ASSERT_TRUE(book->addRecord(record));
        ASSERT_TRUE(book->save());
    }
    // Shows the alert for `contact` and presses Add (button 1); waits for the alert to go.
    std::weak_ptr<VelmoClickToContactsAlert> add(const Value& contact,
                                                 std::optional<std::string> acquisition = {}) {
        // The contact is taken by pointer and must outlive this call; a temporary from pizza()
        // lives until the caller's full expression ends.
        auto alert = VelmoClickToContactsAlert::initWithContact(&contact, std::move(acquisition));
        EXPECT_TRUE(alert);
        if (!alert) {
            return {};
        }
        alert->show();
        // Only a weak pointer is kept, so after Add is pressed the alert lives only as long as
        // something else, such as a pending report, holds it. Callers watch the returned pointer
        // expire.
        std::weak_ptr<VelmoClickToContactsAlert> weak = alert;
        alert.reset();
        // lock() relies on show() having given the alert another owner; without one the pointer
        // would already be empty.
        weak.lock()->dismissWithClickedButtonIndex(1);
        return weak;
    }
    static Value pizza(std::vector<std::pair<std::string, Value>> more = {}) {
        // The organization is always "Velmo Pizza", whatever other entries the caller passes.
        more.emplace_back("organization", Value("Velmo Pizza"));
        return Value::dictionary(std::move(more));
    }

    LoopbackServer server;
    kit::LogCapture log;
};

TEST_F(ContactsTest, AnOrganizationAloneAsksAndWritesABareRecord) {
    kit::EventCapture events;
    Value contact = pizza();
    // Inspected without being shown; Cancel is button 0 and Add is button 1, the index add()
    // presses.
    auto alert = VelmoClickToContactsAlert::initWithContact(&contact, std::nullopt);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Add Velmo Pizza to your Address Book?");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Cancel", "Add"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);

    // A second alert, created and pressed through add(); only this one is ever shown.
    add(pizza());
    auto all = records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, kit::PersonKind::Organization);
    EXPECT_EQ(all[0].organization, "Velmo Pizza");
    // A bare organization leaves every optional field of the record unset.
    EXPECT_FALSE(all[0].phones || all[0].emails || all[0].addresses || all[0].urls || all[0].note ||
                 all[0].imageData);
    EXPECT_EQ(log.count(kAddedLine), 1u);
    EXPECT_EQ(log.count(kDuplicateLine), 0u);
    auto saves = events.ofType("address-book-save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(*saves[0].field("organization"), Value("Velmo Pizza"));
    // One "alert" event although two alerts were created, matching the one that was shown.
    EXPECT_EQ(events.ofType("alert").size(), 1u);
}

TEST_F(ContactsTest, MissingDataGivesNoAlertAndOneLogLine) {
    static const struct {
        const char* name;
        std::optional<Value> contact;
        const char* line;
    } cases[] = {
        {"no contact", std::nullopt, "No contact information in click response."},
        {"contact is no dictionary", Value("Velmo Pizza"),
         "No contact information in click response."},
        {"no organization", Value::dictionary({{"note", Value("hi")}}),
         "No organization name in the contact information in click response."},
        {"organization is no text", Value::dictionary({{"organization", Value(7)}}),
         "No organization name in the contact information in click response."},
    };
    // Every case must return no alert and log exactly the one line given. An acquisition URL is
    // passed to show that it does not rescue bad contact data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The "no contact" case passes nullptr rather than a pointer to an empty value.
        EXPECT_EQ(VelmoClickToContactsAlert::initWithContact(c.contact ? &*c.contact : nullptr,
                                                             "http://x/"),
                  nullptr);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line}));
    }
}

TEST_F(ContactsTest, ServerTextInTheTitleIsShownAsTextOnOneLine) {
    // Server text holding a newline, format specifiers, the escaped bytes and a run of 500 x's.
    Value contact = Value::dictionary(
        {{"organization", Value("Evil\n%@ %n\xE2\x80\xAE" + std::string(500, 'x'))}});
    auto alert = VelmoClickToContactsAlert::initWithContact(&contact, std::nullopt);
    ASSERT_TRUE(alert);
    const std::string& title = alert->title();
    // The prefix check shows that the newline and the escaped bytes each come out as a space,
    // while %@ and %n stay literal text.
    EXPECT_EQ(title.rfind("Add Evil %@ %n ", 0), 0u) << title;
    EXPECT_EQ(title.find('\n'), std::string::npos);
    EXPECT_EQ(title.find("\xE2\x80\xAE"), std::string::npos);
    // The 500-character name is cut so the whole title is at most 260 bytes.
    EXPECT_LE(title.size(), 260u);
}

TEST_F(ContactsTest, AnEarlierRecordOfTheSameOrganizationIsReplacedOneDifferingInCaseStays) {
    addExisting("Velmo Pizza");
    addExisting("velmo pizza");
    // Only the exact-case "Velmo Pizza" is replaced. The new record comes after the one differing
    // in case, so it sits at index 1 in the read-back order.
    add(pizza({{"note", Value("new")}}));
    auto all = records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].organization, "velmo pizza");
    EXPECT_EQ(all[1].organization, "Velmo Pizza");
    EXPECT_EQ(all[1].note, "new");
    EXPECT_EQ(log.count(kDuplicateLine), 1u);

    add(pizza({{"note", Value("again")}}));  // a second save replaces the first
    all = records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].note, "again");
}

TEST_F(ContactsTest, EveryMultiValueKindIsWrittenWithItsLabelsAndReadBack) {
    // City and Street are given out of order; the stored address compares equal as a whole
    // dictionary.
    Value address =
        Value::dictionary({{"City", Value("Springfield")}, {"Street", Value("1 Main")}});
    Value contact = pizza({
        {"phonenums", Value::dictionary({{"main", Value("555-1234")}, {"fax", Value("555-9")}})},
        {"emails", Value::dictionary({{"work", Value("a@b.example")}, {"bad", Value(3)}})},
        {"addresses", Value::dictionary({{"shop", address}, {"bad", Value("no dictionary")}})},
        {"links", Value::dictionary({{"home", Value("http://pizza.example/")}})},
        {"note", Value("Open late")},
    });
    add(contact);
    auto all = records();
    ASSERT_EQ(all.size(), 1u);
    // Entries in the dictionary's order: its keys sorted.
    EXPECT_EQ(all[0].phones,
              (kit::MultiValue{{"fax", Value("555-9")}, {"main", Value("555-1234")}}));
    EXPECT_EQ(all[0].emails, (kit::MultiValue{{"work", Value("a@b.example")}}));
    EXPECT_EQ(all[0].addresses, (kit::MultiValue{{"shop", address}}));
    EXPECT_EQ(all[0].urls, (kit::MultiValue{{"home", Value("http://pizza.example/")}}));

    // Looks the record up by organization name; a name with no record gives nullptr, as checked at
    // 211.
    auto read = VelmoContact::initWithAddressBookEntryForOrganization("Velmo Pizza");
    ASSERT_TRUE(read);
    // Phone numbers come back as the same dictionary that was written.
    EXPECT_EQ(read->phoneNumbers(), contact.get("phonenums") ? *contact.get("phonenums") : Value());
    EXPECT_EQ(read->addresses(), Value::dictionary({{"shop", address}}));
    EXPECT_EQ(read->note(), "Open late");
    EXPECT_EQ(VelmoContact::initWithAddressBookEntryForOrganization("Nobody"), nullptr);
    // Removal leaves the book empty.
    EXPECT_TRUE(read->removeFromAddressBook());
    EXPECT_TRUE(records().empty());
}

// The record is first saved without a picture and written again once the picture arrives. A
// successful download therefore logs the Added line twice and the duplicate line once. A 500 or an
// HTML answer leaves the first record as it is.
TEST_F(ContactsTest, ThePictureIsFetchedAndTheRecordWrittenAgainWithIt) {
    static const struct {
        const char* name;
        const char* path;
        bool withPicture;
    } cases[] = {
        {"picture arrives", "/photo.png", true},
        {"picture fails", "/broken", false},
        {"answer is no picture", "/not-a-picture", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the book between cases, since every case adds the same organization.
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        log.clear();
        Value card = pizza({{"image", Value(server.url(c.path))}});
        auto alert = VelmoClickToContactsAlert::initWithContact(&card, std::nullopt);
        ASSERT_TRUE(alert);
        // Only the contact is watched; it outlives the alert while the picture downloads.
        std::weak_ptr<VelmoContact> contact = alert->contact();
        alert->show();
        alert->dismissWithClickedButtonIndex(1);
        alert.reset();
        EXPECT_FALSE(contact.expired()) << "the card lives while its picture downloads";
        // ASSERT fails if runUntil reports that the contact never went away.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return contact.expired(); }));
        auto all = records();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].imageData.has_value(), c.withPicture);
        if (c.withPicture) {
            EXPECT_EQ(*all[0].imageData, pngPicture());
        }
        EXPECT_EQ(log.count(kAddedLine), c.withPicture ? 2u : 1u);
        EXPECT_EQ(log.count(kDuplicateLine), c.withPicture ? 1u : 0u);
    }
}

// Passing an acquisition URL keeps the alert alive after Add until the report request ends. The
// failure line is logged only for the 500 route.
TEST_F(ContactsTest, TheAcquisitionReportKeepsTheAlertUntilItEndsAndItsFailureIsLogged) {
    static const struct {
        const char* name;
        const char* path;
        bool failureLogged;
    } cases[] = {{"report succeeds", "/acquired", false}, {"report fails", "/broken", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        log.clear();
        // The server outlives the loop, so requests are counted from this point; each case must
        // add exactly one.
        size_t before = server.requests().size();
        auto alert = add(pizza(), server.url(c.path));
        EXPECT_FALSE(alert.expired());
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return alert.expired(); }));
        EXPECT_EQ(records().size(), 1u);
        EXPECT_EQ(log.contains("Failed to record click-to-contacts acquisition."), c.failureLogged);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().path, c.path);
    }
}

TEST_F(ContactsTest, CancelWritesNothingAndSendsNoReport) {
    Value contact = pizza({{"image", Value(server.url("/photo.png"))}});
    // The strong pointer is dropped at the end of the block, so after show() only the presentation
    // owns the alert.
    std::weak_ptr<VelmoClickToContactsAlert> weak;
    {
        auto alert = VelmoClickToContactsAlert::initWithContact(&contact, server.url("/acquired"));
        alert->show();
        weak = alert;
    }
    // Cancel (0) releases the alert at once: no picture download or report keeps it alive.
    weak.lock()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(weak.expired());
    // A short run of the loop gives any stray picture or report request a chance to reach the
    // server before the checks.
    kit::RunLoop::main().runOnce(0.05);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(server.requests().empty());
}

// Each way the book can fail: nothing is written or reported as saved, the user's file stays as it
// was, the failure is logged and recorded, and the user is told.
TEST_F(ContactsTest, AFailedSaveWritesNothingAndSaysSo) {
    namespace fs = std::filesystem;
    // Taken before any case changes the documents variable, so every case checks the same file.
    const std::string path = kit::AddressBook::defaultPath();
    static const struct {
        const char* name;
        // Prepares the failure; what it returns lives until the save is over.
        std::function<std::shared_ptr<void>(const std::string& path)> prepare;
        const char* reason;
    } cases[] = {
        {"a damaged page",
         [](const std::string& path) {
             // The parent folder may not exist after emptying, so it is made before the damaged
             // book is written.
             fs::create_directories(fs::path(path).parent_path());
             test::writeAddressBookWithDamagedPage(path);
             return nullptr;
         },
         "database disk image is malformed"},
        {"a book held by another writer",
         [](const std::string& path) {
             // A real record exists so the file is there to lock; the lock object holds it while
             // the add runs.
             addExisting("Velmo Pizza");
             return std::make_shared<test::AddressBookLock>(path);
         },
         "database is locked"},
        {"no room for a new book",
         [](const std::string&) { return std::make_shared<test::NoRoomForFiles>(); }, nullptr},
        {"a documents folder that cannot be made",
         [](const std::string&) {
             // An ordinary file where a folder is needed, so a documents folder beneath it cannot
             // be made.
             const std::string file = (TemporaryDocuments::folder() / "file").string();
             kit::FileManager::writeAtomically(file, "");
             return std::make_shared<ScopedEnvironment>("TORVANE_DOCUMENTS",
                                                        (file + "/documents").c_str());
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        log.clear();
        kit::EventCapture events;
        std::string before;
        {
            auto failure = c.prepare(path);
            // Snapshot after the failure is prepared; a missing file reads as "".
            before = kit::FileManager::contentsAtPath(path).value_or("");
            add(pizza({{"image", Value(server.url("/photo.png"))}}));
        }
        EXPECT_EQ(kit::FileManager::contentsAtPath(path).value_or(""), before)
            << "the user's file is kept as it was, and no empty one is left";
        // A failed save leaves no journal file beside the book.
        EXPECT_FALSE(fs::exists(path + "-journal"));
        EXPECT_EQ(log.count(kAddedLine), 0u);
        EXPECT_TRUE(events.ofType("address-book-save").empty());
        auto failed = events.ofType("address-book-failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(*failed[0].field("organization"), Value("Velmo Pizza"));
        // The reason comes from the failure event, and the log line at 344 must carry the same
        // text.
        const std::string reason(failed[0].field("reason")->asString());
        if (c.reason) {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_TRUE(
            log.contains("Could not add contact Velmo Pizza to the address book: " + reason));
        auto shown = kit::ModalPanel::topmost();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title(), "Whoops");
        EXPECT_EQ(shown->message(), "Couldn't add Velmo Pizza to your Address Book.");
        shown->dismissWithClickedButtonIndex(0);
        // The card has an image URL, yet nothing is fetched because the save failed.
        EXPECT_EQ(server.requests().size(), 0u) << "no picture is fetched for a card not saved";
    }
}

}  // namespace

}  // namespace velmo
