/*
 * Checks the JSON text that CJSONSerializer writes for kit::Value scalars, strings, arrays and
 * dictionaries, and for a few plain C++ types wrapped in std::any. Most cases sit in tables of
 * input and expected text, each run on a fresh serializer, with SCOPED_TRACE naming the failing
 * row. The last test pins down the GenericException messages raised for values it cannot write.
 */
#include "json/CJSONSerializer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "kit/core/Error.h"

namespace velmo_json {

namespace {

using kit::Value;

TEST(CJSONSerializerTest, Scalars) {
    // Negative zero keeps its sign as "-0", and infinities come out as 1e999, a literal beyond the
    // double range that the reader in this suite overflows back to an infinity of the same sign.
    static const struct {
        Value value;
        const char* expected;
    } cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(1), "1"},
        {Value(0), "0"},
        {Value(2.5), "2.5"},
        {Value(-0.0), "-0"},
        {Value(0.1), "0.1"},
        {Value(1e21), "1e21"},
        {Value(1.5e-7), "1.5e-07"},
        {Value(int64_t{9007199254740991}), "9007199254740991"},
        {Value(""), "\"\""},
        {Value(INFINITY), "1e999"},
        {Value(-INFINITY), "-1e999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CJSONSerializer().serializeObject(c.value), c.expected);
    }
}

// Slash and the named control characters get backslash escapes, while byte 0x01 and multibyte
// UTF-8 pass through unchanged.
TEST(CJSONSerializerTest, StringEscapes) {
    static const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"\\\"/", R"("\\\"\/")"},     {"\n\r\t", R"("\n\r\t")"},    {"\b\f", R"("\b\f")"},
        {"\x01 raw", "\"\x01 raw\""}, {"\xC3\xA9", "\"\xC3\xA9\""}, {"a\\nb", R"("a\\nb")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CJSONSerializer().serializeString(c.input), c.expected);
    }
}

// The same Value is used twice in one array, so shared elements must be written in full each time.
TEST(CJSONSerializerTest, Containers) {
    Value same = "s";
    EXPECT_EQ(CJSONSerializer().serializeArray(Value::array({same, same})), R"(["s","s"])");
    EXPECT_EQ(CJSONSerializer().serializeArray(Value::array({})), "[]");
    EXPECT_EQ(CJSONSerializer().serializeDictionary(Value::dictionary({})), "{}");
    Value nested = Value::dictionary({{"a", Value::array({1, true, nullptr})}});
    EXPECT_EQ(CJSONSerializer().serializeDictionary(nested), R"({"a":[1,true,null]})");
    // Keys come out sorted ("b" before "k...") and are escaped like string values.
    Value escapedKey = Value::dictionary({{"k\"/", 1}, {"b", 2}});
    EXPECT_EQ(CJSONSerializer().serializeObject(escapedKey), R"({"b":2,"k\"\/":1})");
}

// Besides Value, std::any holding nullptr, bool, int, std::string or a byte vector is written, and
// the byte vector becomes a JSON string.
TEST(CJSONSerializerTest, ForeignValuesAreDispatchedByType) {
    CJSONSerializer serializer;
    EXPECT_EQ(serializer.serializeObject(std::any(nullptr)), "null");
    EXPECT_EQ(serializer.serializeObject(std::any(true)), "true");
    EXPECT_EQ(serializer.serializeObject(std::any(3)), "3");
    EXPECT_EQ(serializer.serializeObject(std::any(std::string("a/b"))), R"("a\/b")");
    EXPECT_EQ(serializer.serializeObject(std::any(Value::array({1}))), "[1]");
    EXPECT_EQ(serializer.serializeObject(std::any(std::vector<uint8_t>{'h', 'i', '\n'})),
              R"("hi\n")");
}

TEST(CJSONSerializerTest, UnsupportedValuesThrow) {
    CJSONSerializer serializer;
    try {
        serializer.serializeObject(std::any(std::chrono::seconds(1)));
        FAIL() << "no exception";
    } catch (const kit::GenericException& exception) {
        // The expected text spells the held type's name as the platform's library prints it, so it
        // depends on that spelling.
        EXPECT_EQ(std::string(exception.what()),
                  "Cannot serialize data of type 'std::chrono::duration<long, std::ratio<1l, 1l> "
                  ">'");
    }
    try {
        serializer.serializeObject(std::any(std::vector<uint8_t>{'a', 0xFF, 'b', 'c', 'd'}));
        FAIL() << "no exception";
    } catch (const kit::GenericException& exception) {
        // A byte vector the serializer rejects gets a different message that lists its bytes in
        // hex.
        EXPECT_EQ(std::string(exception.what()), "Could not serialize object '<61ff6263 64>'");
    }
}

}  // namespace

}  // namespace velmo_json
