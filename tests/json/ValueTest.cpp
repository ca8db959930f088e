/*
 * Exercises kit::Value: type tags and accessors, deep equality, how dictionaries treat duplicate
 * keys and order their entries, storage shared between copies, trees built through ValueBuilder,
 * assigning a value one of its own elements, and copying from several threads at once. Several
 * tests drop the original or builder in an inner scope and then read through a surviving copy.
 */
#include "kit/core/Value.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kit::Value;

TEST(ValueTest, TypesAndAccessors) {
    EXPECT_EQ(Value().type(), Value::Type::Null);
    EXPECT_EQ(Value(nullptr).type(), Value::Type::Null);
    EXPECT_TRUE(Value(true).asBool());
    EXPECT_EQ(Value(int64_t{-3}).asNumber(), -3.0);
    // Integers of different widths and signedness all read back as the same number.
    EXPECT_EQ(Value(size_t{3}).asNumber(), 3.0);
    EXPECT_EQ(Value(3u).asNumber(), 3.0);
    EXPECT_EQ(Value(-3LL).asNumber(), -3.0);
    EXPECT_EQ(Value("short").asString(), "short");
    std::string longText(100, 'x');
    EXPECT_EQ(Value(longText).asString(), longText);
    // The string_view length carries the embedded NUL, so text is not cut at the first zero byte.
    EXPECT_EQ(Value(std::string_view("a\0b", 3)).asString(), std::string_view("a\0b", 3));
    // Non-containers answer size 0, a null lookup and no items instead of failing.
    EXPECT_EQ(Value("s").size(), 0u);
    EXPECT_EQ(Value(1).get("a"), nullptr);
    EXPECT_TRUE(Value(1).items().empty());
}

// Null, booleans and numbers never compare equal across types, even for 0 and false.
TEST(ValueTest, EqualityIsDeepAndTellsBooleansFromNumbers) {
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(0), Value(false));
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value(std::string(20, 'a')), Value(std::string(20, 'a')));
    EXPECT_EQ(Value::array({1, "x", Value::array({})}), Value::array({1, "x", Value::array({})}));
    EXPECT_NE(Value::array({1}), Value::array({1, 1}));
    EXPECT_EQ(Value::dictionary({{"a", 1}, {"b", 2}}), Value::dictionary({{"b", 2}, {"a", 1}}));
    EXPECT_NE(Value::dictionary({{"a", 1}}), Value::dictionary({{"a", 2}}));
}

TEST(ValueTest, DictionaryKeepsTheLastDuplicateAndLooksUpEveryKey) {
    std::vector<std::pair<std::string, Value>> entries;
    // Forty entries over twenty keys: "key3" gets 3 and then 23, and the check expects the later
    // 23 to win.
    for (int i = 0; i < 40; ++i) {
        entries.emplace_back("key" + std::to_string(i % 20), i);
    }
    Value dictionary = Value::dictionary(std::move(entries));
    ASSERT_EQ(dictionary.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const Value* found = dictionary.get("key" + std::to_string(i));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->asNumber(), i + 20);
    }
    EXPECT_EQ(dictionary.get("key20"), nullptr);
    std::string previous;
    // Keys are visited in strictly increasing string order, e.g. "key10" before "key2".
    dictionary.forEachEntry([&](std::string_view key, const Value&) {
        EXPECT_LT(previous, key);
        previous = key;
    });
}

TEST(ValueTest, CopiesShareStorageAndOutliveTheOriginal) {
    Value copy;
    {
        Value original = Value::array({Value(std::string(50, 'z')), 2});
        copy = original;
        Value moved = std::move(original);
        // A moved-from Value is left null.
        EXPECT_TRUE(original.isNull());
        EXPECT_EQ(moved, copy);
    }
    EXPECT_EQ(copy[0].asString(), std::string(50, 'z'));
    // Self-assignment through a reference must leave the two elements in place.
    const Value& itself = copy;  // assigned to itself through a reference, as aliasing code does
    copy = itself;
    EXPECT_EQ(copy.size(), 2u);
}

TEST(ValueTest, BuiltTreeLivesWhileAnyPartIsHeld) {
    Value part;
    {
        kit::ValueBuilder builder;
        // mark() records a position; endArray or endDictionary folds everything pushed since it
        // into one container, with dictionary pushes alternating key and value.
        size_t mark = builder.mark();
        builder.pushString("list");
        size_t list = builder.mark();
        builder.pushString(std::string(30, 'q'));
        builder.pushNumber(1);
        builder.endArray(list);
        builder.pushString("gone");
        // The entry whose value is pushAbsent is dropped, hence size 1 below.
        builder.pushAbsent();
        builder.endDictionary(mark);
        Value tree = builder.finish();
        EXPECT_EQ(tree.size(), 1u);
        part = *tree.get("list");
    }
    // The element outlives both builder and tree because part still holds it.
    EXPECT_EQ(part[0].asString(), std::string(30, 'q'));
}

Value numberAndText() {
    kit::ValueBuilder builder;
    size_t mark = builder.mark();
    builder.pushNumber(1.5);
    builder.pushString(std::string(30, 'q'));
    builder.endArray(mark);
    return builder.finish();
}

// The tree may hold the last reference to the element's storage: assigning must read the
// element before letting the tree go.
TEST(ValueTest, AssigningAnElementOfItselfKeepsTheElement) {
    Value number = numberAndText();
    // Here the tree holds the last reference to the element's storage.
    number = number[0];
    EXPECT_EQ(number, Value(1.5));
    Value text = numberAndText();
    text = text[1];
    EXPECT_EQ(text.asString(), std::string(30, 'q'));
}

TEST(ValueTest, CopiesAcrossThreads) {
    Value shared = Value::array({Value(std::string(40, 'c'))});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread copies shared repeatedly, so copies of one storage are made and dropped
        // concurrently.
        threads.emplace_back([shared] {
            for (int i = 0; i < 1000; ++i) {
                Value copy = shared;
                EXPECT_EQ(copy.size(), 1u);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shared[0].asString().size(), 40u);
}

}  // namespace
