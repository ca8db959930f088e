/*
 * Tests JSON decoding through the deserializer's two entry points and through the scanner's own
 * scan methods. A decoded value is written back with the serializer, so each case compares one
 * string. Decoding is lenient: only the first object is read, trailing text is ignored, and a
 * repeated key keeps its last value. Stray commas are skipped, and a key with no value is dropped.
 * Each failure has an error domain, a code and a description. The tests also cover wide input
 * encodings, a 512-level nesting limit, and deep input on a thread with a small stack.
 */
#include "json/CJSONScanner.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace velmo_json {

namespace {

// Selects the entry point: deserializeAsDictionary, which needs a leading '{', or deserialize,
// which takes any value.
enum class Entry { Dictionary, Any };

// The decoded value written back as JSON, "error DOMAIN CODE" on failure, or "none" for no value.
std::string decode(std::string_view input, Entry entry) {
    // A failure is told apart from "no value" by the error code. "tru" with the Any entry sets no
    // code, so it gives "none" rather than an error.
    CJSONDeserializer deserializer;
    kit::Error error;
    auto value = entry == Entry::Dictionary ? deserializer.deserializeAsDictionary(input, &error)
                                            : deserializer.deserialize(input, &error);
    if (value) {
        return CJSONSerializer().serializeObject(*value);
    }
    if (error.code != 0) {
        return "error " + error.domain + " " + std::to_string(error.code);
    }
    return "none";
}

// The dictionary counts as one level and depth - 1 arrays are added, so nested(3) is {"a":[[1]]},
// three levels in all.
std::string nested(int depth, std::string_view inner = "1") {
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(inner) +
           std::string(depth - 1, ']') + "}";
}

// With the dictionary entry, leading whitespace or a top-level array fails with -1. An empty value
// drops its key, even one set earlier, as in {"a":1,"a":}. Errors inside a value are reported as
// the dictionary's -4 rather than the inner scan's own code. Empty input fails in the
// deserializer's domain.
TEST(CJSONScannerTest, DictionaryEntry) {
    static const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"{}", "{}"},
        {"{ \t}", "{}"},
        {"{\"a\":1}", "{\"a\":1}"},
        {"{\"a\":1}{\"b\":2}", "{\"a\":1}"},
        {"{\"a\":1} garbage", "{\"a\":1}"},
        {"{\"a\":1,}", "{\"a\":1}"},
        {"{\"a\":}", "{}"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"{\"a\":1,\"a\":}", "{}"},
        {"{\"a\":,\"b\":2}", "{\"b\":2}"},
        {"{\"b\":1,\"a\":[true,false,null]}", "{\"a\":[true,false,null],\"b\":1}"},
        {" {\"a\":1}", "error CJSONScannerErrorDomain -1"},
        {"[1]", "error CJSONScannerErrorDomain -1"},
        {"{\"a\":1,,\"b\":2}", "error CJSONScannerErrorDomain -2"},
        {"{a:1}", "error CJSONScannerErrorDomain -2"},
        {"{'a':1}", "error CJSONScannerErrorDomain -2"},
        {"{", "error CJSONScannerErrorDomain -2"},
        {"{\"a\" 1}", "error CJSONScannerErrorDomain -3"},
        {"{\"a\"", "error CJSONScannerErrorDomain -3"},
        {"{\"a\":\"\\q\"}", "error CJSONScannerErrorDomain -4"},
        {"{\"a\":[1 2]}", "error CJSONScannerErrorDomain -4"},
        {"{\"a\":x}", "error CJSONScannerErrorDomain -5"},
        {"{\"a\":1", "error CJSONScannerErrorDomain -5"},
        {"{\"a\":truex}", "error CJSONScannerErrorDomain -5"},
        {"", "error CJSONDeserializerErrorDomain -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decode(c.input, Entry::Dictionary), c.expected);
    }
}

// The Any entry skips leading whitespace. An unfinished literal, or text that is no value, gives
// no value and no error. An escaped surrogate pair becomes one 4-byte UTF-8 character, and each
// unpaired surrogate becomes U+FFFD. A raw string that is not valid UTF-8 fails with -11.
TEST(CJSONScannerTest, AnyValueEntry) {
    static const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {" {\"a\":1}", "{\"a\":1}"},
        {"truex", "true"},
        {"false", "false"},
        {"null", "null"},
        {"tru", "none"},
        {"nul", "none"},
        {"   ", "none"},
        {"x", "none"},
        {"-0.5e1", "-5"},
        {"007", "7"},
        {"1.2.3", "1.2"},
        {"[1,2,]", "[1,2]"},
        {"[ ]", "[]"},
        {"[,1]", "[1]"},
        {"[1,,2]", "[1,2]"},
        {"[1 2]", "error CJSONScannerErrorDomain -9"},
        {"[1", "error CJSONScannerErrorDomain -9"},
        {"[tru]", "error CJSONScannerErrorDomain -9"},
        {"[\"\\x\"]", "error CJSONScannerErrorDomain -8"},
        {"'a'", "error CJSONScannerErrorDomain -11"},
        {"\"\\u00e9\\u00E9\"", "\"\xC3\xA9\xC3\xA9\""},
        {"\"a\nb\"", "\"a\\nb\""},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""},
        {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
        {"\"\\ud83d\"", "\"\xEF\xBF\xBD\""},
        {"\"\\ude00\\ud83d x\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD x\""},
        {"\"\\ud83d\\u0041\"",
         "\"\xEF\xBF\xBD"
         "A\""},
        {"\"\\u12g4\"", "error CJSONScannerErrorDomain -12"},
        {"\"\\u12", "error CJSONScannerErrorDomain -12"},
        {"\"\\ud83d\\u12g4\"", "error CJSONScannerErrorDomain -12"},
        {"\"\\x\"", "error CJSONScannerErrorDomain -13"},
        {"\"abc\\", "error CJSONScannerErrorDomain -13"},
        {"\"abc", "error CJSONScannerErrorDomain -11"},
        {"\"a\\nbc", "error CJSONScannerErrorDomain -11"},
        {"\"\xC3\x28\"", "error CJSONScannerErrorDomain -11"},
        {"\"\xED\xA0\x80\"", "error CJSONScannerErrorDomain -11"},
        {"\"raw \xC3\xA9 and long enough to take the vector path\"",
         "\"raw \xC3\xA9 and long enough to take the vector path\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decode(c.input, Entry::Any), c.expected);
    }
}

// Descriptions are compared whole, one per dictionary error code. The empty-input failure has code
// -1 in the deserializer's domain and no description.
TEST(CJSONScannerTest, ErrorsCarryDomainCodeAndExactDescription) {
    static const struct {
        const char* input;
        int code;
        const char* description;
    } cases[] = {
        {.input = "x",
         .code = -1,
         .description =
             "Could not scan dictionary. Dictionary that does not start with '{' character."},
        {.input = "{1}",
         .code = -2,
         .description = "Could not scan dictionary. Failed to scan a key."},
        {.input = "{\"a\"}",
         .code = -3,
         .description = "Could not scan dictionary. Key was not terminated with a ':' character."},
        {.input = "{\"a\":[}",
         .code = -4,
         .description = "Could not scan dictionary. Failed to scan a value."},
        {.input = "{\"a\":1]",
         .code = -5,
         .description =
             "Could not scan dictionary. Key value pairs not delimited with a ',' character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        kit::Error error;
        EXPECT_FALSE(CJSONDeserializer().deserializeAsDictionary(c.input, &error));
        EXPECT_EQ(error, (kit::Error{"CJSONScannerErrorDomain", c.code, c.description}));
    }
    kit::Error empty;
    EXPECT_FALSE(CJSONDeserializer().deserializeAsDictionary("", &empty));
    EXPECT_EQ(empty, (kit::Error{"CJSONDeserializerErrorDomain", -1, std::nullopt}));
}

// When called directly, scanJSONArray reports its own codes (-7, -8, -9). On failure it leaves the
// output value untouched and puts the cursor back at 0.
TEST(CJSONScannerTest, NestedScansReportTheirOwnCodesAndRestoreTheLocation) {
    static const struct {
        const char* input;
        int code;
        const char* description;
    } cases[] = {
        {.input = "[1 2]",
         .code = -9,
         .description = "Could not scan array. Array not terminated by a ']' character."},
        {.input = "[\"\\x\"]",
         .code = -8,
         .description = "Could not scan array. Could not scan a value."},
        {.input = "1",
         .code = -7,
         .description = "Could not scan array. Array that does not start with '[' character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CJSONScanner scanner;
        scanner.setBytes(c.input);
        kit::Error error;
        kit::Value untouched = "untouched";
        EXPECT_FALSE(scanner.scanJSONArray(&untouched, &error));
        EXPECT_EQ(error, (kit::Error{"CJSONScannerErrorDomain", c.code, c.description}));
        EXPECT_EQ(untouched, kit::Value("untouched"));
        EXPECT_EQ(scanner.scanLocation(), 0u);
    }
    CJSONScanner scanner;
    // The cursor goes back to 0, before the leading whitespace as well, not to where the string
    // constant began.
    scanner.setBytes("  \"ab\\q\"");
    kit::Error error;
    EXPECT_FALSE(scanner.scanJSONStringConstant(nullptr, &error));
    EXPECT_EQ(error.code, -13);
    EXPECT_EQ(error.description, "Could not scan string constant. Unknown escape code.");
    EXPECT_EQ(scanner.scanLocation(), 0u);
    scanner.setBytes("x");
    // The same error object is reused here, and its earlier -13 is overwritten with -14.
    EXPECT_FALSE(scanner.scanJSONNumberConstant(nullptr, &error));
    EXPECT_EQ(error,
              (kit::Error{"CJSONScannerErrorDomain", -14, "Could not scan number constant."}));
}

// true and 1 decode to different values, so booleans are not stored as numbers, and a missing key
// gives null.
TEST(CJSONScannerTest, ScalarsKeepTheirTypes) {
    auto value = CJSONDeserializer().deserializeAsDictionary(
        R"({"t":true,"f":false,"one":1,"n":null,"s":"1"})");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->get("t")->isBool() && value->get("t")->asBool());
    EXPECT_TRUE(value->get("f")->isBool() && !value->get("f")->asBool());
    EXPECT_TRUE(value->get("one")->isNumber());
    EXPECT_NE(*value->get("one"), *value->get("t"));
    EXPECT_TRUE(value->get("n")->isNull());
    EXPECT_EQ(value->get("s")->asString(), "1");
    EXPECT_EQ(value->get("missing"), nullptr);
}

// The run stops at the quote. A second call made at the quote fails and leaves the cursor at 2.
TEST(CJSONScannerTest, NotQuoteCharacters) {
    CJSONScanner scanner;
    scanner.setBytes("ab\"cd");
    std::optional<std::string> run;
    ASSERT_TRUE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(run, "ab");
    EXPECT_FALSE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(scanner.scanLocation(), 2u);
}

// Writes each code point as width bytes, lowest byte first unless bigEndian. With width 2, '{'
// becomes 0x7B 0x00, and bits above the width are dropped.
std::string encode(std::u32string_view text, int width, bool bigEndian) {
    std::string out;
    for (char32_t c : text) {
        for (int i = 0; i < width; ++i) {
            int shift = 8 * (bigEndian ? width - 1 - i : i);
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    return out;
}

// Each of the four encodings decodes to the same UTF-8 result. A byte-order mark placed first
// makes the dictionary entry fail with -1.
TEST(CJSONScannerTest, WideEncodingsAreDetectedByTheirZeroBytes) {
    static const struct {
        const char* name;
        int width;
        bool bigEndian;
    } cases[] = {
        {.name = "UTF-16LE", .width = 2, .bigEndian = false},
        {.name = "UTF-16BE", .width = 2, .bigEndian = true},
        {.name = "UTF-32LE", .width = 4, .bigEndian = false},
        {.name = "UTF-32BE", .width = 4, .bigEndian = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(encode(U"{\"a\":\"\u00e9\"}", c.width, c.bigEndian), Entry::Dictionary),
                  "{\"a\":\"\xC3\xA9\"}");
        // A byte-order mark is not removed, so the first byte is no "{".
        EXPECT_EQ(decode(encode(U"\uFEFF{\"a\":1}", c.width, c.bigEndian), Entry::Dictionary),
                  "error CJSONScannerErrorDomain -1");
    }
    // One extra byte after UTF-16LE text makes the input fail with -1 instead of decoding.
    EXPECT_EQ(decode(encode(U"{\"a\":1}", 2, false) + "x", Entry::Dictionary),
              "error CJSONScannerErrorDomain -1");
    // The first unit reads as UTF-32LE "{", but the next unit, 0x110000, is beyond Unicode's
    // range, and the input fails with -1.
    EXPECT_EQ(decode(std::string("{\0\0\0", 4) + encode(std::u32string{0x110000, U'}'}, 4, false),
                     Entry::Dictionary),
              "error CJSONScannerErrorDomain -1");
}

// 512 levels decode and 513 fail. Under a dictionary the error is -4. With 513 '[' and the Any
// entry it is the array's -8, because the innermost array cannot scan its value. 600 open objects
// also stop with -4.
TEST(CJSONScannerTest, NestingIsLimitedTo512Levels) {
    EXPECT_EQ(decode(nested(512), Entry::Dictionary), nested(512));
    EXPECT_EQ(decode(nested(513), Entry::Dictionary), "error CJSONScannerErrorDomain -4");
    EXPECT_EQ(decode(std::string(513, '['), Entry::Any), "error CJSONScannerErrorDomain -8");
    std::string objects;
    for (int i = 0; i < 600; ++i) {
        objects += "{\"k\":";
    }
    EXPECT_EQ(decode(objects, Entry::Dictionary), "error CJSONScannerErrorDomain -4");
}

// Ad responses are decoded on a background thread; a deeply nested body must fail cleanly on a
// small stack too.
// AddressSanitizer's redzones make every frame several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFrameGrowth = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kFrameGrowth = 4;
#else
constexpr size_t kFrameGrowth = 1;
#endif
#else
constexpr size_t kFrameGrowth = 1;
#endif

// 100000 '[' inside a dictionary must return the ordinary -4 instead of exhausting the stack. The
// stack is 256 KiB, or 1 MiB with the ×4 growth used under AddressSanitizer.
TEST(CJSONScannerTest, DeepNestingFailsCleanlyOnASmallThreadStack) {
    struct Job {
        std::string input = "{\"a\":" + std::string(100000, '[');
        std::string result;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024 * kFrameGrowth);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        auto* job = static_cast<Job*>(argument);
        job->result = decode(job->input, Entry::Dictionary);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    // The join comes before job.result is read, and the Job lives on this test's stack, so the
    // thread must finish before the test returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(job.result, "error CJSONScannerErrorDomain -4");
}

}  // namespace

}  // namespace velmo_json
