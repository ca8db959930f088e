/*
 * Maps each markup type code to its view factory and its drawing and touch policies through one
 * constant table, which is searched by code.
 */
#include "adclient/flex/VelmoFlexElementKind.h"

#include "adclient/flex/VelmoGradientView.h"
#include "adclient/flex/VelmoImageView.h"
#include "adclient/flex/VelmoLabelView.h"
#include "adclient/flex/VelmoPagingScrollView.h"
#include "adclient/flex/VelmoPlainView.h"

namespace velmo {

namespace {

using Drawing = VelmoFlexElementKind::Drawing;
using Touches = VelmoFlexElementKind::Touches;

// Codes are case-sensitive: "p" is the paged scroller, which ignores touches, while "P" is the
// plain view, which records them.
constexpr VelmoFlexElementKind kKinds[] = {
    {"l", &VelmoLabelView::labelFromDictionary, Drawing::Budgeted, Touches::Recorded},
    {"i", &VelmoImageView::imageViewFromDictionary, Drawing::Budgeted, Touches::Recorded},
    {"bg", &VelmoGradientView::gradientViewFromDictionary, Drawing::Budgeted, Touches::Ignored},
    {"p", &VelmoPagingScrollView::pagesViewFromDictionary, Drawing::Free, Touches::Ignored},
    {"P", &VelmoPlainView::plainViewFromDictionary, Drawing::Free, Touches::Recorded},
};

}  // namespace

// Linear scan in table order; an unknown code gives nullptr, which the caller must handle.
const VelmoFlexElementKind* VelmoFlexElementKind::find(std::string_view code) {
    for (const auto& kind : kKinds) {
        if (kind.code == code) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace velmo
