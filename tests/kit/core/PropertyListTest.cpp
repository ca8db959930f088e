/*
 * Checks propertyListFromStringsData, which parses text in the strings format into a StringsTable.
 * It returns nullopt when the text is malformed. One table of cases covers comments, escapes,
 * braces, duplicates, byte-order marks and inputs that must be refused.
 */
#include "kit/core/PropertyList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/Bytes.h"

namespace {

TEST(StringsTableTest, ReadsTheStringsFormat) {
    static const struct {
        const char* name;
        std::string text;
        std::optional<kit::StringsTable> table;
    } cases[] = {
        {.name = "empty", .text = "", .table = kit::StringsTable{}},
        {.name = "pairs and comments",
         .text = "/* Buttons */\n\"Cancel\" = \"Abbrechen\";\n// line\n\"Ok\"=\"OK\" ;",
         .table = kit::StringsTable{{"Cancel", "Abbrechen"}, {"Ok", "OK"}}},
        {.name = "escapes",
         .text = R"("Call %@?" = "Appeler \"%@\"\n\t\\ \u00e9\U00E8 \101";)",
         .table = kit::StringsTable{{"Call %@?", "Appeler \"%@\"\n\t\\ \xC3\xA9\xC3\xA8 A"}}},
        {.name = "surrogate pair",
         .text = R"("a" = "\ud83d\ude00";)",
         .table = kit::StringsTable{{"a", "\xF0\x9F\x98\x80"}}},
        {.name = "braces, bare words and key only",
         .text = "{ Ok = Okay; \"Add\"; }",
         .table = kit::StringsTable{{"Ok", "Okay"}, {"Add", "Add"}}},
        {.name = "later duplicate wins",
         .text = "\"a\" = \"1\"; \"a\" = \"2\";",
         .table = kit::StringsTable{{"a", "2"}}},
        {.name = "UTF-8 byte-order mark",
         .text = "\xEF\xBB\xBF\"a\" = \"b\";",
         .table = kit::StringsTable{{"a", "b"}}},
        {.name = "UTF-16 little endian",
         .text = bytes("\xFF\xFE\"\0a\0\"\0=\0\"\0b\0\"\0;\0"),
         .table = kit::StringsTable{{"a", "b"}}},
        {.name = "UTF-16 big endian",
         .text = bytes("\xFE\xFF\0\"\0a\0\"\0;"),
         .table = kit::StringsTable{{"a", "a"}}},
        {.name = "missing semicolon", .text = "\"a\" = \"b\"", .table = std::nullopt},
        {.name = "unterminated string", .text = "\"a\" = \"b;", .table = std::nullopt},
        {.name = "unterminated comment", .text = "\"a\" = \"b\"; /* x", .table = std::nullopt},
        {.name = "nested dictionary", .text = "\"a\" = { \"b\" = \"c\"; };", .table = std::nullopt},
        {.name = "array", .text = "(\"a\")", .table = std::nullopt},
        {.name = "unclosed brace", .text = "{ \"a\" = \"b\";", .table = std::nullopt},
        {.name = "bad unicode escape", .text = R"("a" = "\u12g4";)", .table = std::nullopt},
        {.name = "odd UTF-16", .text = bytes("\xFF\xFE\""), .table = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt equals only nullopt, so a refused input must not yield even an empty table,
        // while an empty text must yield one.
        EXPECT_EQ(kit::propertyListFromStringsData(c.text), c.table);
    }
}

}  // namespace
