#include "kit/graphics/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

// The font map and measuring context, made once on the main thread and kept for the process.
// 72 dots per inch make one point one unit; without hinting, sizes do not depend on the surface.
PangoFontMap* fontMap() {
    static PangoFontMap* map = [] {
        PangoFontMap* created = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(created), 72);
        return created;
    }();
    return map;
}

// Asked of the font configuration directly: loading a font per unknown name, or listing the
// families through the text library, keeps memory that is never released.
bool isFamilyListed(std::string_view family) {
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
    bool installed = fonts && fonts->nfont > 0;
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    return installed;
}

void setUnhintedOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

PangoContext* measuringContext() {
    static PangoContext* context = [] {
        PangoContext* created = pango_font_map_create_context(fontMap());
        setUnhintedOptions(created);
        return created;
    }();
    return context;
}

struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;
using ContextPtr = std::unique_ptr<PangoContext, GObjectDeleter>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};

std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> describe(const Font& font) {
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(
        pango_font_description_new());
    pango_font_description_set_family(description.get(), font.familyName().c_str());
    pango_font_description_set_weight(description.get(),
                                      font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description.get(), font.pointSize() * PANGO_SCALE);
    return description;
}

LayoutPtr makeLayout(PangoContext* context, std::string_view text, const Font& font) {
    LayoutPtr layout(pango_layout_new(context));
    text = textForLayout(text, font);
    pango_layout_set_text(layout.get(), text.data(), int(text.size()));
    pango_layout_set_font_description(layout.get(), describe(font).get());
    return layout;
}

void wrapTo(PangoLayout* layout, double width, LineBreakMode mode) {
    // A width beyond what Pango can hold (callers pass "unlimited" as a huge number) means no
    // wrapping at all.
    constexpr double kMaxWidth = double(std::numeric_limits<int>::max() / PANGO_SCALE);
    pango_layout_set_width(layout,
                           !(width < kMaxWidth) ? -1 : int(std::max(width, 0.0) * PANGO_SCALE));
    pango_layout_set_wrap(layout,
                          mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD);
}

// How many whole lines fit in `maxHeight` (at least one, as a cut text still shows its first).
int linesFitting(PangoLayout* layout, double maxHeight) {
    int count = pango_layout_get_line_count(layout);
    int fitting = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        if (double(logical.y + logical.height) / PANGO_SCALE > maxHeight + 1e-6) {
            break;
        }
        ++fitting;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return std::clamp(fitting, 1, std::max(count, 1));
}

// The size of the first `lines` lines, rounded up to whole points.
Size measureLines(PangoLayout* layout, int lines) {
    double width = 0, bottom = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        width = std::max(width, double(logical.width) / PANGO_SCALE);
        bottom = double(logical.y + logical.height) / PANGO_SCALE;
    } while (++index < lines && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return {std::ceil(width), std::ceil(bottom)};
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
    switch (mode) {
        case LineBreakMode::HeadTruncation:
            return PANGO_ELLIPSIZE_START;
        case LineBreakMode::MiddleTruncation:
            return PANGO_ELLIPSIZE_MIDDLE;
        case LineBreakMode::TailTruncation:
            return PANGO_ELLIPSIZE_END;
        default:
            return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::Center:
            return PANGO_ALIGN_CENTER;
        case TextAlignment::Right:
            return PANGO_ALIGN_RIGHT;
        case TextAlignment::Left:
            break;
    }
    return PANGO_ALIGN_LEFT;
}

ContextPtr drawingContext(cairo_t* cr) {
    ContextPtr context(pango_font_map_create_context(fontMap()));
    setUnhintedOptions(context.get());
    pango_cairo_update_context(cr, context.get());
    return context;
}

void showLayout(GraphicsContext& graphics, PangoLayout* layout, Point origin) {
    cairo_t* cr = graphics.cairo();
    const Color& color = graphics.fillColor();
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

}  // namespace

std::string_view textForLayout(std::string_view text, const Font& font) {
    // Even the widest glyphs (a few ems) of this many points per line stay far below the
    // 4.19 million points a Pango size can hold.
    constexpr double kMaxPointsPerLine = 500000;
    size_t limit = kMaxLayoutBytes;
    if (font.pointSize() >= 1) {
        limit = std::min(limit, size_t(kMaxPointsPerLine / font.pointSize()));
    }
    if (text.size() <= limit) {
        return text;
    }
    // Back up to the first byte of a character, so no character is cut in two.
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) {
        --limit;
    }
    return text.substr(0, limit);
}

Font Font::fontWithName(std::string_view name, double pointSize) {
    std::string family(name.substr(0, name.find('-')));
    bool bold = name.find("Bold") != std::string_view::npos;
    if (family == "Helvetica" || family.empty()) {
        family = "Liberation Sans";
    }
    double size = std::isfinite(pointSize) ? std::clamp(pointSize, 0.0, kMaxPointSize) : 0;
    return Font(std::string(name), family, bold, size);
}

Font Font::systemFontOfSize(double pointSize) {
    return fontWithName("Helvetica", pointSize);
}

Font Font::boldSystemFontOfSize(double pointSize) {
    return fontWithName("Helvetica-Bold", pointSize);
}

namespace {
PangoFontMetrics* metricsOf(const Font& font) {
    return pango_context_get_metrics(measuringContext(), describe(font).get(), nullptr);
}
}  // namespace

bool Font::isFamilyInstalled(std::string_view family) {
    // Answers are kept, as the font map keeps the fonts it found: asking the font configuration
    // costs more than laying out a label. Bounded, because names come from strangers.
    static constexpr size_t kMaxRemembered = 64;
    static auto* answers = new std::map<std::string, bool, std::less<>>;
    if (auto known = answers->find(family); known != answers->end()) {
        return known->second;
    }
    const bool installed = isFamilyListed(family);
    if (answers->size() >= kMaxRemembered) {
        answers->clear();
    }
    answers->emplace(family, installed);
    return installed;
}

std::string Font::resolvedFamilyName() const {
    PangoFont* font =
        pango_font_map_load_font(fontMap(), measuringContext(), describe(*this).get());
    if (!font) {
        return {};
    }
    PangoFontDescription* description = pango_font_describe(font);
    std::string family = pango_font_description_get_family(description);
    pango_font_description_free(description);
    g_object_unref(font);
    return family;
}

double Font::ascender() const {
    PangoFontMetrics* metrics = metricsOf(*this);
    double value = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    return value;
}

double Font::descender() const {
    PangoFontMetrics* metrics = metricsOf(*this);
    double value = -double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    return value;
}

double Font::lineHeight() const {
    return sizeWithFont("", *this).height;
}

Size sizeWithFont(std::string_view text, const Font& font) {
    LayoutPtr layout = makeLayout(measuringContext(), text, font);
    return measureLines(layout.get(), 1);
}

Size sizeWithFont(std::string_view text, const Font& font, Size constrainedSize,
                  LineBreakMode mode) {
    LayoutPtr layout = makeLayout(measuringContext(), text, font);
    wrapTo(layout.get(), constrainedSize.width, mode);
    Size size = measureLines(layout.get(), linesFitting(layout.get(), constrainedSize.height));
    return {std::min(size.width, std::ceil(constrainedSize.width)), size.height};
}

Size drawInRect(GraphicsContext& context, std::string_view text, Rect rect, const Font& font,
                LineBreakMode mode, TextAlignment alignment) {
    ContextPtr pango = drawingContext(context.cairo());
    LayoutPtr layout = makeLayout(pango.get(), text, font);
    wrapTo(layout.get(), rect.width(), mode);
    pango_layout_set_alignment(layout.get(), pangoAlignment(alignment));
    int lines = linesFitting(layout.get(), rect.height());
    Size size = measureLines(layout.get(), lines);
    if (ellipsizeMode(mode) != PANGO_ELLIPSIZE_NONE) {
        pango_layout_set_ellipsize(layout.get(), ellipsizeMode(mode));
        pango_layout_set_height(layout.get(), -lines);
    }
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), size.height);
    cairo_clip(cr);
    showLayout(context, layout.get(), rect.origin);
    cairo_restore(cr);
    return size;
}

}  // namespace kit

#if defined(__SANITIZE_ADDRESS__)
// NOTE: fontconfig and Pango keep their font caches (filled by a Pango worker thread) in memory
// that LeakSanitizer cannot trace back to a root, so they show up as leaks at exit in every
// program that measures text. They are process-lifetime caches of those libraries, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
