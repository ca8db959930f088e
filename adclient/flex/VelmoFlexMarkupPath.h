#pragma once

// Where a node sits in a flex markup: the chain of steps that lead to it from the document, spelt
// "v[0].p[1].v[4]" or "v[1].f". A step refers to the step before it, which must outlive it, so
// paths live on the stack of the walk over the markup and are spelt out only when a diagnostic is
// reported. Plain data; used on the main thread while a flex ad is built.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmo {

class VelmoFlexMarkupPath {
  public:
    // The document itself.
    VelmoFlexMarkupPath() = default;

    // The value under `key` in the node here ("f", "$.web").
    VelmoFlexMarkupPath key(std::string_view key) const { return {this, key, kNoIndex}; }
    // Entry `index` of the array under `key` in the node here ("v[3]", "a[0]").
    VelmoFlexMarkupPath item(std::string_view key, size_t index) const {
        return {this, key, index};
    }

    // The path as text; a very deep one keeps its first and last steps around "…", and a long
    // key is cut, so that a line stays short whatever the markup.
    std::string text() const;

  private:
    static constexpr size_t kNoIndex = SIZE_MAX;

    VelmoFlexMarkupPath(const VelmoFlexMarkupPath* parent, std::string_view key, size_t index)
        : parent_(parent), key_(key), index_(index) {}

    const VelmoFlexMarkupPath* parent_ = nullptr;
    std::string_view key_;
    size_t index_ = kNoIndex;
};

}  // namespace velmo
