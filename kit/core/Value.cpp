/*
 * Implements the reference-counted Value. Scalars and short strings live inside the Value itself.
 * Long strings, arrays and dictionaries point at a Node whose owner header carries the reference
 * count. That Node either sits in a standalone block, freed together with its elements, or inside
 * a builder's Arena, which is freed as a whole when its last reference goes. ValueBuilder pushes
 * bitwise values on a stack. endArray and endDictionary collapse the top of that stack into one
 * arena node, and finish hands out the last pushed value. Dictionaries hold one entry per key,
 * sorted by key, which get relies on.
 */
#include "kit/core/Value.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kit {

namespace detail {

// A list of memory chunks holding the strings and containers of one built tree. Freed as a whole
// when the last Value pointing into it goes away.
struct Arena {
    // Each chunk starts with this link; its usable bytes follow directly, and the chain lets the
    // destructor free every chunk.
    struct Chunk {
        Chunk* next;
    };

    static constexpr size_t kMinChunk = 4 * 1024;
    static constexpr size_t kMaxChunk = 256 * 1024;

    // The first regular chunk is half the hint, clamped: a 100 KB hint gives 50 KB, a 1 KB hint 4
    // KB, a 1 MB hint 256 KB.
    explicit Arena(size_t sizeHint)
        : nextChunkSize(std::clamp(sizeHint / 2, kMinChunk, kMaxChunk)) {
        // releaseHeap reads isArena to decide whether to delete the whole arena rather than a
        // single block.
        owner.isArena = true;
    }

    ~Arena() {
        while (chunks) {
            Chunk* next = chunks->next;
            ::operator delete(chunks);
            chunks = next;
        }
    }

    void* allocate(size_t bytes) {
        // Rounds up to a multiple of eight, so 13 bytes take 16 and every block stays 8-byte
        // aligned. With cursor and limit still null, the free space is 0 and the first request
        // takes the slow path.
        bytes = (bytes + 7) & ~size_t{7};
        if (static_cast<size_t>(limit - cursor) < bytes) {
            return allocateSlow(bytes);
        }
        void* result = cursor;
        cursor += bytes;
        return result;
    }

    void* allocateSlow(size_t bytes) {
        // A request over a quarter of the next chunk size gets its own exactly sized chunk: with
        // nextChunkSize 8192, 3000 bytes go to a dedicated chunk. A request of 1000 bytes opens a
        // new 8192-byte current chunk, and the next one will be 16384. The old current chunk's
        // leftover space is abandoned.
        if (bytes > nextChunkSize / 4) {
            return addChunk(bytes, false);
        }
        char* start = addChunk(nextChunkSize, true);
        nextChunkSize = std::min(nextChunkSize * 2, kMaxChunk);
        cursor = start + bytes;
        return start;
    }

    // A dedicated chunk for a large block is linked behind the current one so that the current
    // chunk's free space stays in use.
    char* addChunk(size_t bytes, bool makeCurrent) {
        auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + bytes));
        // The usable bytes begin right after the Chunk link.
        char* start = reinterpret_cast<char*>(chunk + 1);
        // With no chunk yet, even a dedicated chunk becomes the head, but limit stays null, so the
        // next small request still opens a regular chunk.
        if (makeCurrent || !chunks) {
            chunk->next = chunks;
            chunks = chunk;
        } else {
            chunk->next = chunks->next;
            chunks->next = chunk;
        }
        // Only a current chunk moves limit; the caller sets cursor past the block it takes.
        if (makeCurrent) {
            limit = start + bytes;
        }
        return start;
    }

    Owner owner;
    Chunk* chunks = nullptr;
    char* cursor = nullptr;
    char* limit = nullptr;
    size_t nextChunkSize;
};

// Value::releaseHeap turns an Owner pointer into an Arena pointer, which needs the owner at the
// very start.
static_assert(offsetof(Arena, owner) == 0);

}  // namespace detail

namespace {

// A node that owns itself: the owner header sits right before the node.
struct StandaloneBlock {
    detail::Owner owner;
    void* node;  // the node's owner pointer
};

// One allocation holds the owner header and then the node, whose owner pointer is stored in `node`
// with the payload after it. releaseHeap later finds the whole block again through that owner
// pointer.
template <typename Node>
Node* newStandaloneNode(size_t payloadBytes) {
    void* memory = ::operator new(sizeof(StandaloneBlock) + payloadBytes);
    auto* block = new (memory) StandaloneBlock;
    auto* node = reinterpret_cast<Node*>(&block->node);
    node->owner = &block->owner;
    return node;
}

// Copies values bitwise; the short arrays that coordinates and pairs make are copied in place
// rather than through a library call.
void copyValues(void* to, const Value* from, size_t count) {
    // Counts up to four are copied one element at a time; larger ones with a single memcpy.
    constexpr size_t kInlineCopy = 4;
    if (count > kInlineCopy) {
        std::memcpy(to, from, count * sizeof(Value));
        return;
    }
    auto* bytes = static_cast<char*>(to);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(bytes + i * sizeof(Value), from + i, sizeof(Value));
    }
}

// Comparator for lower_bound over entries, which are sorted by key.
bool keyLess(const DictionaryEntry& entry, std::string_view key) {
    return entry.key.asString() < key;
}

}  // namespace

Value::Value(bool boolean) noexcept {
    raw_.tag = Tag::Boolean;
    raw_.boolean = boolean;
}

Value::Value(double number) noexcept {
    raw_.tag = Tag::Number;
    raw_.number = number;
}

Value::Value(std::string_view string) {
    // Up to kInlineCapacity bytes fit in the Value itself. A longer string gets a standalone node
    // of exactly its length, with the length kept as a 32-bit count.
    if (string.size() <= kInlineCapacity) {
        raw_.tag = Tag::ShortString;
        raw_.inlineLength = static_cast<uint8_t>(string.size());
        std::memcpy(inlineChars(), string.data(), string.size());
        return;
    }
    raw_.tag = Tag::LongString;
    raw_.count = static_cast<uint32_t>(string.size());
    raw_.node = newStandaloneNode<Node>(string.size());
    std::memcpy(payload<char>(), string.data(), string.size());
}

Value Value::array(std::vector<Value> items) {
    Value result;
    result.raw_.tag = Tag::Array;
    result.raw_.count = static_cast<uint32_t>(items.size());
    result.raw_.node = nullptr;
    // An empty array has no node at all, and items() checks the count before touching it.
    if (items.empty()) {
        return result;
    }
    result.raw_.node = newStandaloneNode<Node>(items.size() * sizeof(Value));
    auto* out = result.payload<Value>();
    for (auto& item : items) {
        new (out++) Value(std::move(item));
    }
    return result;
}

Value Value::dictionary(std::vector<std::pair<std::string, Value>> entries) {
    // Sort by key, and among equal keys by position, so that the last of a run is the one kept.
    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return entries[a].first != entries[b].first ? entries[a].first < entries[b].first : a < b;
    });
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 == order.size() || entries[order[i]].first != entries[order[i + 1]].first) {
            kept.push_back(order[i]);
        }
    }
    Value result;
    result.raw_.tag = Tag::Dictionary;
    result.raw_.count = static_cast<uint32_t>(kept.size());
    result.raw_.node = nullptr;
    if (kept.empty()) {
        return result;
    }
    result.raw_.node = newStandaloneNode<Node>(kept.size() * sizeof(DictionaryEntry));
    auto* out = result.payload<DictionaryEntry>();
    for (uint32_t index : kept) {
        new (out++) DictionaryEntry{Value(entries[index].first), std::move(entries[index].second)};
    }
    return result;
}

// other may live in storage that only this value keeps alive (an element of this array), so it
// is read before this value lets go of its own.
Value& Value::operator=(const Value& other) noexcept {
    // Retaining before releasing also keeps self-assignment from freeing the node that both sides
    // name.
    Raw raw = other.raw_;
    other.retain();
    release();
    raw_ = raw;
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    // The self-move check matters because release() would free the node that raw still names. The
    // source is left Null, so its own destructor releases nothing.
    if (this != &other) {
        Raw raw = other.raw_;
        other.raw_.tag = Tag::Null;
        release();
        raw_ = raw;
    }
    return *this;
}

void Value::releaseHeap() noexcept {
    detail::Owner* owner = raw_.node->owner;
    // acq_rel makes every other thread's writes visible to the thread that frees. Only the last
    // reference goes on.
    if (owner->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Arena values hold no references of their own, so the whole tree goes without running element
    // destructors.
    if (owner->isArena) {
        delete reinterpret_cast<detail::Arena*>(owner);
        return;
    }
    // Standalone elements are destroyed first, each releasing its own nodes, and then the block is
    // freed.
    if (raw_.tag == Tag::Array) {
        std::destroy_n(payload<Value>(), raw_.count);
    } else if (raw_.tag == Tag::Dictionary) {
        std::destroy_n(payload<DictionaryEntry>(), raw_.count);
    }
    reinterpret_cast<StandaloneBlock*>(owner)->~StandaloneBlock();
    ::operator delete(owner);
}

Value::Type Value::type() const {
    // Both string tags read as String, and any other tag reads as Null.
    switch (raw_.tag) {
        case Tag::Boolean:
            return Type::Boolean;
        case Tag::Number:
            return Type::Number;
        case Tag::ShortString:
        case Tag::LongString:
            return Type::String;
        case Tag::Array:
            return Type::Array;
        case Tag::Dictionary:
            return Type::Dictionary;
        default:
            return Type::Null;
    }
}

std::string_view Value::asString() const {
    // The caller must hold a string. A long string's characters are the node's payload.
    if (raw_.tag == Tag::ShortString) {
        return {inlineChars(), raw_.inlineLength};
    }
    return {payload<char>(), raw_.count};
}

std::span<const Value> Value::items() const {
    // A non-array and an empty array both give an empty span, because empty arrays carry a null
    // node.
    if (!isArray() || raw_.count == 0) {
        return {};
    }
    return {payload<Value>(), raw_.count};
}

std::span<const DictionaryEntry> Value::entries() const {
    if (!isDictionary() || raw_.count == 0) {
        return {};
    }
    return {payload<DictionaryEntry>(), raw_.count};
}

const Value* Value::get(std::string_view key) const {
    auto all = entries();
    constexpr size_t kLinearLimit = 8;
    // Up to eight entries are scanned linearly. Larger dictionaries use binary search, which needs
    // the sorted, one-per-key order that both construction paths produce.
    if (all.size() <= kLinearLimit) {
        for (const auto& entry : all) {
            if (entry.key.asString() == key) {
                return &entry.value;
            }
        }
        return nullptr;
    }
    auto found = std::lower_bound(all.begin(), all.end(), key, keyLess);
    if (found == all.end() || found->key.asString() != key) {
        return nullptr;
    }
    return &found->value;
}

void Value::forEachEntry(
    const std::function<void(std::string_view key, const Value& value)>& f) const {
    for (const auto& entry : entries()) {
        f(entry.key.asString(), entry.value);
    }
}

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case Value::Type::Null:
            return true;
        case Value::Type::Boolean:
            return a.asBool() == b.asBool();
        case Value::Type::Number:
            // Numbers compare with ==, so NaN differs from itself and 0.0 equals -0.0.
            return a.asNumber() == b.asNumber();
        case Value::Type::String:
            return a.asString() == b.asString();
        case Value::Type::Array:
            return std::ranges::equal(a.items(), b.items());
        case Value::Type::Dictionary:
            // Entries are sorted and unique, so two equal dictionaries line up entry by entry.
            return std::ranges::equal(a.entries(), b.entries(), [](const auto& x, const auto& y) {
                return x.key == y.key && x.value == y.value;
            });
    }
    return false;
}

// ValueBuilder: values on the stack and inside the arena hold no references of their own; the
// builder holds one on the arena, and finish() hands out one more.

ValueBuilder::ValueBuilder(size_t sizeHint) : arena_(new detail::Arena(sizeHint)) {}

ValueBuilder::~ValueBuilder() {
    ::operator delete(stack_);
    // The builder drops its own arena reference. If finish() handed one out, the arena lives on
    // with the built tree.
    if (arena_->owner.refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete arena_;
    }
}

void ValueBuilder::grow() {
    // Capacity doubles, with a minimum of 64. A bitwise move is enough because stack values hold
    // no references.
    size_t capacity = std::max<size_t>(64, capacity_ * 2);
    auto* grown = static_cast<Value*>(::operator new(capacity * sizeof(Value)));
    if (size_ > 0) {
        std::memcpy(static_cast<void*>(grown), stack_, size_ * sizeof(Value));
    }
    ::operator delete(stack_);
    stack_ = grown;
    capacity_ = capacity;
}

void ValueBuilder::pushBool(bool boolean) {
    Value& value = push();
    value.raw_.tag = Value::Tag::Boolean;
    value.raw_.boolean = boolean;
}

void ValueBuilder::pushString(std::string_view string) {
    Value& value = push();
    // Long strings go into the arena rather than into standalone blocks.
    if (string.size() <= Value::kInlineCapacity) {
        value.raw_.tag = Value::Tag::ShortString;
        value.raw_.inlineLength = static_cast<uint8_t>(string.size());
        std::memcpy(value.inlineChars(), string.data(), string.size());
        return;
    }
    value.raw_.tag = Value::Tag::LongString;
    value.raw_.count = static_cast<uint32_t>(string.size());
    value.raw_.node = newNode(string.size());
    std::memcpy(value.payload<char>(), string.data(), string.size());
}

Value::Node* ValueBuilder::newNode(size_t payloadBytes) {
    auto* node = static_cast<Value::Node*>(arena_->allocate(sizeof(Value::Node) + payloadBytes));
    // Every arena node points at the one shared owner, so no per-node count is taken.
    node->owner = &arena_->owner;
    return node;
}

void ValueBuilder::endArray(size_t mark) {
    // mark is the stack size when the array began. With mark 3 and size 6, the three values above
    // it are copied into one arena node and replaced by a single array value.
    size_t count = size_ - mark;
    Value::Node* node = nullptr;
    if (count > 0) {
        node = newNode(count * sizeof(Value));
        copyValues(node + 1, stack_ + mark, count);
    }
    size_ = mark;
    Value& value = push();
    value.raw_.tag = Value::Tag::Array;
    value.raw_.count = static_cast<uint32_t>(count);
    value.raw_.node = node;
}

void ValueBuilder::endDictionary(size_t mark) {
    // Keys and values were pushed alternately, so the span above mark is read as entries. order_
    // is reused across calls.
    size_t count = (size_ - mark) / 2;
    const auto* pairs = reinterpret_cast<const DictionaryEntry*>(stack_ + mark);
    order_.resize(count);
    // A single pass detects keys that are already strictly increasing with no absent values, and
    // in that case the sort is skipped.
    bool sortedAndPresent = true;
    for (uint32_t i = 0; i < count; ++i) {
        order_[i] = {keyPrefix(pairs[i].key.asString()), i};
        sortedAndPresent = sortedAndPresent && pairs[i].value.raw_.tag != kAbsent &&
                           (i == 0 || compareKeys(pairs, order_[i - 1], order_[i]) < 0);
    }
    if (!sortedAndPresent) {
        std::sort(order_.begin(), order_.end(), [pairs](const SortKey& a, const SortKey& b) {
            int compared = compareKeys(pairs, a, b);
            // Ties break on push position, so within a run of equal keys the last one pushed comes
            // last.
            return compared != 0 ? compared < 0 : a.index < b.index;
        });
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        bool lastOfKey = i + 1 == count || compareKeys(pairs, order_[i], order_[i + 1]) != 0;
        // Only the last entry of each key survives, and an absent last value drops that key
        // altogether. Keys a, b, a(absent) sort to a0, a2, b1; a2 is last for "a" but absent, so
        // only "b" remains.
        if (lastOfKey && pairs[order_[i].index].value.raw_.tag != kAbsent) {
            order_[kept++] = order_[i];
        }
    }
    Value::Node* node = nullptr;
    if (kept > 0) {
        node = newNode(kept * sizeof(DictionaryEntry));
        auto* out = reinterpret_cast<DictionaryEntry*>(node + 1);
        for (size_t i = 0; i < kept; ++i) {
            std::memcpy(static_cast<void*>(out + i), pairs + order_[i].index,
                        sizeof(DictionaryEntry));
        }
    }
    size_ = mark;
    Value& value = push();
    value.raw_.tag = Value::Tag::Dictionary;
    value.raw_.count = static_cast<uint32_t>(kept);
    value.raw_.node = node;
}

// The first eight bytes of a key as a big-endian number (zero-padded), which orders most keys
// without a byte comparison.
uint64_t ValueBuilder::keyPrefix(std::string_view key) {
    uint64_t prefix = 0;
    // Keys shorter than eight bytes are zero-padded, so "ab" and "ab\0" share a prefix and the
    // full compare in compareKeys decides.
    std::memcpy(&prefix, key.data(), std::min<size_t>(key.size(), sizeof prefix));
    return __builtin_bswap64(prefix);
}

int ValueBuilder::compareKeys(const DictionaryEntry* pairs, const SortKey& a, const SortKey& b) {
    // Unsigned prefix order matches byte-wise string order over the first eight bytes; equal
    // prefixes fall back to comparing the whole key.
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix ? -1 : 1;
    }
    return pairs[a.index].key.asString().compare(pairs[b.index].key.asString());
}

Value ValueBuilder::finish() {
    Value result;
    // Needs at least one pushed value and takes the top one. A heap result gets one more arena
    // reference so the tree outlives the builder, while inline values need none.
    result.raw_ = stack_[--size_].raw_;
    if (result.isHeap()) {
        arena_->owner.refs.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

}  // namespace kit
