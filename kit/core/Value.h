#pragma once

/// \file
/// kit::Value: the immutable value tree the whole code base passes around (null, boolean, number,
/// string, array, dictionary), read from and written as JSON. A Value is 16 bytes: numbers,
/// booleans and strings of up to 14 bytes are held inline; longer strings, arrays and dictionaries
/// live in shared, reference-counted, immutable storage, so copying a Value is cheap. Values are
/// safe to copy and read from any thread. Dictionaries keep their entries sorted by key bytes for
/// lookup. Trees built by ValueBuilder share one block of storage that lives as long as any Value
/// taken from the tree.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

class ValueBuilder;
struct DictionaryEntry;

namespace detail {
struct Arena;

/// Header shared by all storage that Values point at: a single node or a builder's arena.
struct Owner {
    std::atomic<uint32_t> refs{1};
    bool isArena = false;
};
}  // namespace detail

/// An immutable JSON-like value: null, boolean, number, string, array or dictionary.
class Value {
  public:
    /// The kinds of value.
    enum class Type { Null, Boolean, Number, String, Array, Dictionary };

    ///@{
    /// Null.
    Value() noexcept { raw_.tag = Tag::Null; }
    Value(std::nullptr_t) noexcept : Value() {}
    ///@}
    /// A boolean, never equal to a number.
    Value(bool boolean) noexcept;
    ///@{
    /// A number; every number is held as a double.
    Value(double number) noexcept;
    Value(int number) noexcept : Value(static_cast<double>(number)) {}
    Value(int64_t number) noexcept : Value(static_cast<double>(number)) {}
    Value(unsigned number) noexcept : Value(static_cast<double>(number)) {}
    Value(uint64_t number) noexcept : Value(static_cast<double>(number)) {}
    Value(long long number) noexcept : Value(static_cast<double>(number)) {}
    Value(unsigned long long number) noexcept : Value(static_cast<double>(number)) {}
    ///@}
    ///@{
    /// A string of UTF-8 text, copied.
    Value(std::string_view string);
    Value(const char* string) : Value(std::string_view(string)) {}
    Value(const std::string& string) : Value(std::string_view(string)) {}
    Value(std::string&& string) : Value(std::string_view(string)) {}
    ///@}

    /// An array of these items.
    static Value array(std::vector<Value> items);
    /// A dictionary of these entries. Later duplicate keys replace earlier ones.
    static Value dictionary(std::vector<std::pair<std::string, Value>> entries);

    ///@{
    /// Copies share the storage; a moved-from value is null.
    Value(const Value& other) noexcept : raw_(other.raw_) { retain(); }
    Value(Value&& other) noexcept : raw_(other.raw_) { other.raw_.tag = Tag::Null; }
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ///@}
    ~Value() { release(); }

    /// The kind of value.
    Type type() const;
    ///@{
    /// True when the value is of that kind.
    bool isNull() const { return raw_.tag == Tag::Null; }
    bool isBool() const { return raw_.tag == Tag::Boolean; }
    bool isNumber() const { return raw_.tag == Tag::Number; }
    bool isString() const { return raw_.tag == Tag::ShortString || raw_.tag == Tag::LongString; }
    bool isArray() const { return raw_.tag == Tag::Array; }
    bool isDictionary() const { return raw_.tag == Tag::Dictionary; }
    ///@}

    bool asBool() const { return raw_.boolean; }     ///< precondition: isBool()
    double asNumber() const { return raw_.number; }  ///< precondition: isNumber()
    std::string_view asString() const;               ///< precondition: isString()

    /// Array or dictionary element count, else 0.
    size_t size() const { return isArray() || isDictionary() ? raw_.count : 0; }

    /// Array element; precondition: isArray() && i < size().
    const Value& operator[](size_t i) const { return items()[i]; }
    /// The array's items; empty for every other type.
    std::span<const Value> items() const;

    /// Dictionary lookup; nullptr if absent or not a dictionary.
    const Value* get(std::string_view key) const;
    /// The dictionary's entries in ascending byte order of their keys; empty for other types.
    std::span<const DictionaryEntry> entries() const;
    /// Calls `f` with each entry of the dictionary, in the order of `entries()`.
    void forEachEntry(const std::function<void(std::string_view key, const Value& value)>& f) const;

    /// Deep equality; booleans never equal numbers.
    friend bool operator==(const Value& a, const Value& b);

  private:
    friend class ValueBuilder;

    enum class Tag : uint8_t { Null, Boolean, Number, ShortString, LongString, Array, Dictionary };
    static constexpr size_t kInlineCapacity = 14;

    /// Heap nodes start with a pointer to their owner; the payload (chars, Values or entries)
    /// follows it.
    struct Node {
        detail::Owner* owner;
    };

    /// Inline strings use the bytes from offset 2 to the end of the Value (see inlineChars()).
    struct Raw {
        Tag tag;
        uint8_t inlineLength;
        uint8_t unused[2];
        uint32_t count;  ///< bytes of a long string, items or entries of a container
        union {
            double number;
            bool boolean;
            Node* node;
        };
    };
    static constexpr size_t kInlineOffset = 2;

    char* inlineChars() { return reinterpret_cast<char*>(&raw_) + kInlineOffset; }
    const char* inlineChars() const { return reinterpret_cast<const char*>(&raw_) + kInlineOffset; }

    bool isHeap() const { return raw_.tag >= Tag::LongString && raw_.node != nullptr; }
    void retain() const noexcept {
        if (isHeap()) {
            raw_.node->owner->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release() noexcept {
        if (isHeap()) {
            releaseHeap();
        }
    }
    void releaseHeap() noexcept;
    template <typename T>
    T* payload() const {
        return reinterpret_cast<T*>(raw_.node + 1);
    }

    Raw raw_;
};

static_assert(sizeof(Value) == 16);

/// One entry of a dictionary.
struct DictionaryEntry {
    Value key;    ///< always a string
    Value value;  ///< The key's value.
};

/// Builds one immutable tree quickly: every string and container goes into one arena, and the
/// values under construction sit on a stack. Used by one thread at a time (the JSON reader).
class ValueBuilder {
  public:
    /// A builder whose arena sizes its first block from `sizeHint`, the input's size in bytes.
    explicit ValueBuilder(size_t sizeHint = 0);
    ~ValueBuilder();
    ValueBuilder(const ValueBuilder&) = delete;
    ValueBuilder& operator=(const ValueBuilder&) = delete;

    /// Height of the stack, to pass to endArray, endDictionary and popTo.
    size_t mark() const { return size_; }

    ///@{
    /// Pushes a scalar value onto the stack.
    void pushNull() { push().raw_.tag = Value::Tag::Null; }
    void pushBool(bool boolean);
    void pushNumber(double number) {
        Value& value = push();
        value.raw_.tag = Value::Tag::Number;
        value.raw_.number = number;
    }
    void pushString(std::string_view string);
    ///@}
    /// In a dictionary, marks a key whose value is absent: the key is then left out.
    void pushAbsent() { push().raw_.tag = kAbsent; }

    /// Replaces the values above mark with one array of them.
    void endArray(size_t mark);
    /// Replaces the alternating keys and values above mark with one dictionary; a later
    /// duplicate key wins, and a key whose last value is absent is left out.
    void endDictionary(size_t mark);
    /// Drops the values above mark.
    void popTo(size_t mark) { size_ = mark; }

    /// Takes the single value on top of the stack out as an independent Value.
    Value finish();

  private:
    static constexpr Value::Tag kAbsent = static_cast<Value::Tag>(0xff);

    /// Inline: the reader pushes every scalar through here.
    Value& push() {
        if (size_ == capacity_) {
            grow();
        }
        return *new (stack_ + size_++) Value;
    }
    void grow();
    Value::Node* newNode(size_t payloadBytes);

    detail::Arena* arena_;
    Value* stack_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    struct SortKey {
        uint64_t prefix;
        uint32_t index;
    };
    static uint64_t keyPrefix(std::string_view key);
    static int compareKeys(const DictionaryEntry* pairs, const SortKey& a, const SortKey& b);

    std::vector<SortKey> order_;
};

}  // namespace kit
