// torvane-contacts on a temporary documents folder, and the vCard rules it writes by.

#include <gtest/gtest.h>

#include <sstream>

#include "kit/core/Text.h"
#include "kit/services/AddressBook.h"
#include "tests/support/Bytes.h"
#include "tests/support/TemporaryDocuments.h"
#include "tools/torvane-contacts/ContactsTool.h"
#include "tools/torvane-contacts/VCardWriter.h"

namespace {

using kit::Value;

// Outcome of one in-process run of the tool: its exit status and everything it wrote to standard
// output and to standard error.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Calls runContactsTool with string streams in place of the process streams, so each test can
// compare the exact bytes of both outputs without starting a process.
ToolRun run(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    int status = runContactsTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

class ContactsToolTest : public ::testing::Test {
  protected:
    // Empties the temporary documents folder first, so every test starts from just these two
    // records, which get IDs 1 and 2 in the order they are added. The bakery fills every field the
    // tool prints, with cases that need care: a label holding a comma and a space, a street
    // holding a semicolon, and a note holding a comma and a newline.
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
        // Six picture bytes: show reports only their count, and export writes them as a base64 PNG
        // data URI.
        bakery.imageData = std::string("\x89PNG\r\n", 6);
        ASSERT_TRUE(book->addRecord(bakery));
        kit::AddressBookRecord other;
        other.kind = kit::PersonKind::Organization;
        other.organization = "Other";
        ASSERT_TRUE(book->addRecord(other));
        // The tool reads the saved book, so a record is visible to it only after save.
        ASSERT_TRUE(book->save());
    }
};

// list prints ID, kind and name, tab-separated and in ID order. show escapes the note's newline as
// \x0a and prints the address dictionary as JSON. export ends each line with CRLF. The labels fax
// and work go out as TYPE, while "shop, main" and "home page" go out as quoted X-LABEL. The
// street's semicolon and the note's comma are escaped, and the newline becomes \n.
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
    // With no name, every record is exported in ID order, so the output begins with exactly the
    // bakery's card. The second card has only the lines its few fields give.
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

// The lines of a folded card, unfolded; each physical line must fit in 75 octets.
std::vector<std::string> unfoldedLines(const std::string& card) {
    // Splits at each CRLF. A piece that starts with a space continues the line before it, and that
    // one space is dropped, as vCard unfolding does.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < card.size()) {
        size_t end = card.find("\r\n", start);
        std::string piece = card.substr(start, end - start);
        // The 75 limit counts bytes, not characters, so multi-byte text folds sooner.
        EXPECT_LE(piece.size(), 75u);
        if (piece.starts_with(' ')) {
            lines.back() += piece.substr(1);
        } else {
            lines.push_back(piece);
        }
        start = end + 2;
    }
    return lines;
}

// Each case puts one hostile value into one field and gives the exact lines expected between KIND
// and END. From the table: ESC, BEL, DEL, NUL and C1 controls are dropped, and CR, CRLF and LF
// each become \n while tab stays. Bad bytes become U+FFFD. In a label, a quote becomes ^' and a
// line end ^n. Address members that aren't strings are written as text, and null is written as
// empty. For example, 1<CR>2<CRLF>3<LF>4<TAB>5<NUL> becomes 1\n2\n3\n4<TAB>5.
TEST_F(ContactsToolTest, ExportWritesHostileValuesAsValidVCardLines) {
    enum class Field { Organization, Note, PhoneLabel, Address };
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        Field field;
        Value value;
        std::string lines;  // between KIND and END
    } cases[] = {
        {"escape sequences and bell in the organization", Field::Organization,
         Value("Evil\x1B]0;pwned\x07\x1B[2J"), "FN:Evil]0\\;pwned[2J\r\nORG:Evil]0\\;pwned[2J\r\n"},
        {"every line end, tab and NUL", Field::Note, Value(bytes("1\r2\r\n3\n4\t5\0")),
         "FN:O\r\nORG:O\r\nNOTE:1\\n2\\n3\\n4\t5\r\n"},
        {"C1 CSI and DEL", Field::Note,
         Value("a\xC2\x9B"
               "2J\x7F"
               "b"),
         "FN:O\r\nORG:O\r\nNOTE:a2Jb\r\n"},
        {"text escapes", Field::Note, Value("\\,;"), "FN:O\r\nORG:O\r\nNOTE:\\\\\\,\\;\r\n"},
        {"malformed UTF-8", Field::Note,
         Value("a\xFF"
               "b\xC3"),
         "FN:O\r\nORG:O\r\nNOTE:a" + replacement + "b" + replacement + "\r\n"},
        {"controls, quotes and bad bytes in a label", Field::PhoneLabel,
         Value("\x1B[1m\"x\"\r\n\xFF"),
         "FN:O\r\nORG:O\r\nTEL;X-LABEL=[1m^'x^'^n" + replacement + ";VALUE=text:5\r\n"},
        {"a ZIP code stored as a number, null, controls", Field::Address,
         Value::dictionary({{"Street", Value("1\x1B[2J Main\r\nSt")},
                            {"City", Value()},
                            {"State", Value(true)},
                            {"ZIP", Value(12700)},
                            {"Country", Value(2.5)}}),
         "FN:O\r\nORG:O\r\nADR;TYPE=work:;;1[2J Main\\nSt;;true;12700;2.5\r\n"},
    };
    // One book serves all cases. Each record is removed and saved again after its export, so the
    // name O matches only the current case's record.
    auto book = kit::AddressBook::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::AddressBookRecord record;
        record.kind = kit::PersonKind::Organization;
        record.organization = c.field == Field::Organization ? c.value.asString() : "O";
        if (c.field == Field::Note) {
            record.note = c.value.asString();
        } else if (c.field == Field::PhoneLabel) {
            record.phones = kit::MultiValue{{std::string(c.value.asString()), Value("5")}};
        } else if (c.field == Field::Address) {
            record.addresses = kit::MultiValue{{"work", c.value}};
        }
        ASSERT_TRUE(book->addRecord(record));
        ASSERT_TRUE(book->save());

        // The card is looked up by the record's organization, which is always set above.
        ToolRun card = run({"export", "--vcard", *record.organization});
        EXPECT_EQ(card.out,
                  "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\n" + c.lines + "END:VCARD\r\n");
        // Besides the exact text, each card as a whole must be valid UTF-8.
        EXPECT_TRUE(kit::isValidUTF8(card.out));

        // Uses the ID the record holds after addRecord.
        ASSERT_TRUE(book->removeRecord(record.recordID));
        ASSERT_TRUE(book->save());
    }
}

// 100 and 300 stray continuation bytes each turn into a 3-byte U+FFFD. That makes a 300-byte FN
// value and a 900-byte NOTE value, which need many folds. The export must still finish, stay valid
// UTF-8, and unfold to these values.
TEST_F(ContactsToolTest, ExportOfLongMalformedTextFinishesFolded) {
    {
        auto book = kit::AddressBook::create();
        kit::AddressBookRecord record;
        record.kind = kit::PersonKind::Organization;
        record.organization = std::string(100, '\x80');
        record.note = std::string(300, '\xBF');
        ASSERT_TRUE(book->addRecord(record));
        ASSERT_TRUE(book->save());
    }
    std::string replacements;
    for (int i = 0; i < 100; ++i) {
        replacements += "\xEF\xBF\xBD";
    }

    ToolRun card = run({"export", "--vcard", std::string(100, '\x80')});
    EXPECT_EQ(card.status, 0);
    EXPECT_TRUE(kit::isValidUTF8(card.out));
    std::vector<std::string> lines = unfoldedLines(card.out);
    // The seven lines are BEGIN, VERSION, KIND, FN, ORG, NOTE and END, so FN is index 3 and NOTE
    // index 5.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], "FN:" + replacements);
    EXPECT_EQ(lines[5], "NOTE:" + replacements + replacements + replacements);
}

// Usage errors exit with 2 and unknown names with 1. In every case nothing goes to standard output
// and a message goes to standard error.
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

// Help and version exit with 0, write to standard output, and leave standard error empty. A
// command after --help makes it a usage error, status 2.
TEST_F(ContactsToolTest, HelpAndVersionAnswerOnStandardOutput) {
    static const struct {
        std::vector<std::string> arguments;
        const char* firstLine;
    } cases[] = {
        {{"--help"}, "usage: torvane-contacts list"},
        {{"-h"}, "usage: torvane-contacts list"},
        {{"--version"}, "torvane-contacts 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with(c.firstLine)) << result.out;
        EXPECT_TRUE(result.err.empty());
    }
    EXPECT_EQ(run({"--help", "list"}).status, 2);
}

// Text escaping doubles the backslash, escapes comma and semicolon, and writes CRLF and LF alike
// as \n. A parameter value with nothing special is left bare, one with a colon is quoted, and
// inside quotes " becomes ^', ^ becomes ^^ and LF becomes ^n. In the folding line, NOTE: plus 70
// x's fills bytes 0 to 74, so the two-byte é starts at the first 75-octet boundary.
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
        // Every continuation line begins with one space, which unfolding removes.
        unfolded += start == 0 ? piece : piece.substr(1);
        start = end + 2;
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_NE(folded.find("\xC3\xA9"), std::string::npos) << "the character is not split";
}

// Lines made wholly or partly of bytes that are not UTF-8 must still fold within 75 octets and
// unfold to the same bytes.
TEST(VCardWriter, FoldsLinesThatAreNotUTF8) {
    static const std::string cases[] = {std::string(200, '\x80'), "\xF0" + std::string(160, '\x9F'),
                                        std::string(80, 'x') + std::string(80, '\xFF')};
    for (const auto& line : cases) {
        SCOPED_TRACE(line.size());
        std::vector<std::string> lines = unfoldedLines(vCardFoldedLine(line));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], line);
    }
}

}  // namespace
