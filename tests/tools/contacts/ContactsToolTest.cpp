// torvane-contacts on a temporary documents folder, and the vCard rules it writes by.

#include <gtest/gtest.h>

#include <sstream>

#include "kit/services/AddressBook.h"
#include "tests/support/TemporaryDocuments.h"
#include "tools/torvane-contacts/ContactsTool.h"
#include "tools/torvane-contacts/VCardWriter.h"

namespace {

using kit::Value;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun run(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    int status = runContactsTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

class ContactsToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        auto book = kit::AddressBook::create();
        kit::AddressBookRecord bakery;
        bakery.kind = kit::PersonKind::Organization;
        bakery.organization = "Velmo Demo Bakery";
        bakery.phones =
            kit::MultiValue{{"fax", Value("+1 555 0101")}, {"shop, main", Value("0100")}};
        bakery.emails = kit::MultiValue{{"work", Value("hello@bakery.example")}};
        bakery.addresses =
            kit::MultiValue{{"work", Value::dictionary({{"City", Value("Localhost")},
                                                        {"Street", Value("1 Loopback Lane; rear")},
                                                        {"ZIP", Value("12700")}})}};
        bakery.urls = kit::MultiValue{{"home page", Value("http://bakery.example/")}};
        bakery.note = "Fresh bread,\nevery morning.";
        bakery.imageData = std::string("\x89PNG\r\n", 6);
        ASSERT_TRUE(book->addRecord(bakery));
        kit::AddressBookRecord other;
        other.kind = kit::PersonKind::Organization;
        other.organization = "Other";
        ASSERT_TRUE(book->addRecord(other));
        ASSERT_TRUE(book->save());
    }
};

TEST_F(ContactsToolTest, ListShowAndExportWhatTheAddressBookHolds) {
    ToolRun list = run({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "1\torganization\tVelmo Demo Bakery\n2\torganization\tOther\n");

    ToolRun show = run({"show", "Velmo Demo Bakery"});
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.out,
              "Organization: Velmo Demo Bakery\n"
              "Kind: organization\n"
              "Phone (fax): +1 555 0101\n"
              "Phone (shop, main): 0100\n"
              "E-mail (work): hello@bakery.example\n"
              "Address (work): {\"City\":\"Localhost\",\"Street\":\"1 Loopback Lane; rear\","
              "\"ZIP\":\"12700\"}\n"
              "URL (home page): http://bakery.example/\n"
              "Note: Fresh bread,\\x0aevery morning.\n"
              "Picture: 6 bytes\n");

    ToolRun card = run({"export", "--vcard", "Velmo Demo Bakery"});
    EXPECT_EQ(card.status, 0);
    EXPECT_EQ(card.out,
              "BEGIN:VCARD\r\n"
              "VERSION:4.0\r\n"
              "KIND:org\r\n"
              "FN:Velmo Demo Bakery\r\n"
              "ORG:Velmo Demo Bakery\r\n"
              "TEL;TYPE=fax;VALUE=text:+1 555 0101\r\n"
              "TEL;X-LABEL=\"shop, main\";VALUE=text:0100\r\n"
              "EMAIL;TYPE=work:hello@bakery.example\r\n"
              "ADR;TYPE=work:;;1 Loopback Lane\\; rear;Localhost;;12700;\r\n"
              "URL;X-LABEL=\"home page\":http://bakery.example/\r\n"
              "NOTE:Fresh bread\\,\\nevery morning.\r\n"
              "PHOTO:data:image/png;base64,iVBORw0K\r\n"
              "END:VCARD\r\n");
    ToolRun all = run({"export", "--vcard"});
    EXPECT_EQ(all.out.rfind(card.out, 0), 0u) << "every record, in order";
    EXPECT_EQ(all.out.substr(card.out.size()),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:Other\r\nORG:Other\r\nEND:VCARD\r\n");
}

TEST_F(ContactsToolTest, ServerTextReachesTheTerminalEscaped) {
    // Sets the window title, clears the screen, forges a row, then a C1 CSI and bytes that are
    // not UTF-8.
    const std::string hostile =
        "Evil\x1B]0;pwned\x07\x1B[2J\n3\torganization\tForged\xC2\x9B"
        "2J\xFF";
    const std::string printed =
        "Evil\\x1b]0;pwned\\x07\\x1b[2J\\x0a3\\x09organization\\x09Forged\\u009b2J\xEF\xBF\xBD";
    {
        auto book = kit::AddressBook::create();
        kit::AddressBookRecord record;
        record.kind = kit::PersonKind::Organization;
        record.organization = hostile;
        record.phones = kit::MultiValue{{"\x1B[1mcell", Value("\\x1b\r")}};
        record.addresses =
            kit::MultiValue{{"work", Value::dictionary({{"City", Value("\x1B[H")}})}};
        record.note = "\x1B[31mred";
        ASSERT_TRUE(book->addRecord(record));
        ASSERT_TRUE(book->save());
    }

    const std::string listedBefore = "1\torganization\tVelmo Demo Bakery\n2\torganization\tOther\n";
    EXPECT_EQ(run({"list"}).out, listedBefore + "3\torganization\t" + printed + "\n");

    const std::string shownAfterName =
        "Kind: organization\n"
        "Phone (\\x1b[1mcell): \\\\x1b\\x0d\n"
        "Address (work): {\"City\":\"\\x1b[H\"}\n"
        "Note: \\x1b[31mred\n";
    EXPECT_EQ(run({"show", hostile}).out, "Organization: " + printed + "\n" + shownAfterName);
}

TEST_F(ContactsToolTest, UnknownNamesAndBadUsageFail) {
    static const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{}, 2},
        {{"list", "extra"}, 2},
        {{"show"}, 2},
        {{"export"}, 2},
        {{"export", "--csv"}, 2},
        {{"show", "Nobody"}, 1},
        {{"export", "--vcard", "Nobody"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.out.empty());
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(VCardWriter, EscapesQuotesAndFoldsByTheRules) {
    EXPECT_EQ(vCardEscapedText("a\\b,c;d\r\ne\nf"), "a\\\\b\\,c\\;d\\ne\\nf");
    EXPECT_EQ(vCardParameterValue("work"), "work");
    EXPECT_EQ(vCardParameterValue("a:b"), "\"a:b\"");
    EXPECT_EQ(vCardParameterValue("say \"hi\"^\n"), "\"say ^'hi^'^^^n\"");

    std::string line = "NOTE:" + std::string(70, 'x') + "\xC3\xA9" + std::string(80, 'y');
    std::string folded = vCardFoldedLine(line);
    std::string unfolded;
    size_t start = 0;
    while (start < folded.size()) {
        size_t end = folded.find("\r\n", start);
        std::string piece = folded.substr(start, end - start);
        EXPECT_LE(piece.size(), 75u);
        unfolded += start == 0 ? piece : piece.substr(1);
        start = end + 2;
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_NE(folded.find("\xC3\xA9"), std::string::npos) << "the character is not split";
}

}  // namespace
