#pragma once

// The element kinds of the flex markup, one row each in VelmoFlexElementKind.cpp: the type code,
// the factory that builds the view, whether the view's frame area is spent from the ad's drawing
// budget, and whether it records touches (the builder then gives it the container as the time
// base of its records). The builder finds a code here and nowhere else, so a new kind is its
// view file and one row. Constant data; main thread only, like the builder.

#include <cstddef>
#include <memory>
#include <string_view>

#include "kit/graphics/Geometry.h"

namespace velmo {

class VelmoFlexAd;
class VelmoFlexAdViewProtocol;
class VelmoFlexMarkupReader;

struct VelmoFlexElementKind {
    enum class Drawing { Budgeted, Free };
    enum class Touches { Recorded, Ignored };

    // One element of the markup as its factory sees it.
    struct Markup {
        // The element's keys, its place in the markup and the diagnostics.
        const VelmoFlexMarkupReader& keys;
        kit::Rect frame;
        // The ad being built: publisher colours, assets, the container, nested elements.
        VelmoFlexAd& ad;
        // How many paged scrollers hold the element.
        size_t depth;
    };
    // The element and its view; nullptr (reported) when the element cannot be built.
    using Factory = std::shared_ptr<VelmoFlexAdViewProtocol> (*)(const Markup& element);

    std::string_view code;
    Factory build;
    Drawing drawing;
    Touches touches;

    // The kind of the type code `code`; nullptr when there is none.
    static const VelmoFlexElementKind* find(std::string_view code);
};

}  // namespace velmo
