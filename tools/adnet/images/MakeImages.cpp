// adnet-make-images CATALOG_DIR
// Draws the PNG files of the emulator's default catalogue: browser icons, action icons, tile
// icons, banners and a contact picture. Run by hand; the PNG files are committed.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Channels run from 0 to 1, as cairo's source colours take them.
struct Color {
    double red, green, blue;
};

// Owns one image surface and its drawing context.
class Canvas {
  public:
    // The context is created from the surface, so surface_ must stay declared before context_. The
    // member initialisers run in declaration order.
    Canvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          context_(cairo_create(surface_)),
          width_(width),
          height_(height) {}
    // The context is destroyed before the surface it draws on.
    ~Canvas() {
        cairo_destroy(context_);
        cairo_surface_destroy(surface_);
    }
    // Copies are refused because two owners would each destroy the same cairo objects.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* context() const { return context_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Creates any missing parent folders first. The result is true only when cairo reports that it
    // wrote the PNG.
    bool save(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }

  private:
    cairo_surface_t* surface_;
    cairo_t* context_;
    int width_;
    int height_;
};

void setColor(cairo_t* cr, Color color, double alpha = 1.0) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
}

// Adds a closed sub-path of four quarter arcs, going clockwise from the top-right corner. The
// caller then fills or strokes it.
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Text centred in the rectangle, in bold Liberation Sans of the given pixel size.
void drawCentredText(cairo_t* cr, const std::string& text, double x, double y, double w, double h,
                     double size, Color color) {
    // Lays out the text to measure it in pixels, then moves to the top-left point that centres it.
    // For example, text 30 px wide in a 24 px tile starts at x = -3.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans Bold");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    setColor(cr, color);
    cairo_move_to(cr, x + (w - textWidth) / 2, y + (h - textHeight) / 2);
    pango_cairo_show_layout(cr, layout);
    // The font description and the layout are both released after drawing. The layout is a
    // GObject, hence g_object_unref.
    pango_font_description_free(font);
    g_object_unref(layout);
}

const Color kWhite{1, 1, 1};

// Draws a triangle on a 20x20 canvas with its tip at mid-height. A left arrow tips at x 3 with its
// base at x 16; a right arrow tips at 17 with its base at 4. The base runs from y 2 to 18, and a
// disabled arrow uses alpha 0.35.
bool browserArrow(const fs::path& path, bool pointsLeft, bool enabled) {
    Canvas canvas(20, 20);
    cairo_t* cr = canvas.context();
    const double tip = pointsLeft ? 3 : 17;
    const double back = pointsLeft ? 16 : 4;
    cairo_move_to(cr, tip, 10);
    cairo_line_to(cr, back, 2);
    cairo_line_to(cr, back, 18);
    cairo_close_path(cr);
    setColor(cr, kWhite, enabled ? 1.0 : 0.35);
    cairo_fill(cr);
    return canvas.save(path);
}

bool labelledTile(const fs::path& path, int size, Color color, const std::string& label) {
    Canvas canvas(size, size);
    cairo_t* cr = canvas.context();
    // The half-pixel inset puts the 1-pixel outline on pixel centres. The corner radius is 20% of
    // the side: 4.8 px on a 24 px tile, 7.6 px on 38 px.
    roundedRectangle(cr, 0.5, 0.5, size - 1, size - 1, size * 0.2);
    setColor(cr, color);
    // fill_preserve keeps the path, so the same outline can then be stroked in translucent white.
    cairo_fill_preserve(cr);
    setColor(cr, kWhite, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A single letter gets 45% of the side and a longer label 30%. That is 10.8 px for "W" on a 24
    // px icon and 11.4 px for "Web" on a 38 px tile.
    const double fontSize = label.size() == 1 ? size * 0.45 : size * 0.3;
    drawCentredText(cr, label, 0, 0, size, size, fontSize, kWhite);
    return canvas.save(path);
}

bool banner(const fs::path& path, Color top, Color bottom, const std::string& text) {
    Canvas canvas(320, 48);
    cairo_t* cr = canvas.context();
    // The gradient runs vertically from `top` at y 0 to `bottom` at y 48 across the whole banner.
    // The pattern is released once the fill has used it.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, 48);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.red, top.green, top.blue);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.red, bottom.green, bottom.blue);
    cairo_rectangle(cr, 0, 0, 320, 48);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    drawCentredText(cr, text, 0, 0, 320, 48, 18, kWhite);
    return canvas.save(path);
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when any image cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: adnet-make-images CATALOG_DIR\n";
        return 2;
    }
    const fs::path browser = fs::path(argv[1]) / "static/iphone/browser";
    const fs::path img = fs::path(argv[1]) / "static/iphone/img";
    const Color blue{0.20, 0.40, 0.80};
    const Color green{0.15, 0.60, 0.30};
    const Color orange{0.90, 0.50, 0.10};
    const Color purple{0.50, 0.25, 0.65};
    const Color teal{0.10, 0.55, 0.60};
    const Color red{0.80, 0.20, 0.20};
    // The && chain stops at the first image that fails to save, so no later file is attempted.
    bool ok = browserArrow(browser / "back.png", true, true) &&
              browserArrow(browser / "back_disable.png", true, false) &&
              browserArrow(browser / "forward.png", false, true) &&
              browserArrow(browser / "forward_disable.png", false, false);
    ok = ok && labelledTile(img / "url.png", 24, blue, "W") &&
         labelledTile(img / "canvas.png", 24, purple, "C") &&
         labelledTile(img / "call.png", 24, green, "T") &&
         labelledTile(img / "addressbook.png", 24, orange, "@") &&
         labelledTile(img / "app.png", 24, teal, "A") &&
         labelledTile(img / "itunes.png", 24, red, "S");
    ok = ok && labelledTile(img / "tile_web.png", 38, blue, "Web") &&
         labelledTile(img / "tile_canvas.png", 38, purple, "Cv") &&
         labelledTile(img / "tile_call.png", 38, green, "Tel") &&
         labelledTile(img / "tile_contact.png", 38, orange, "Card") &&
         labelledTile(img / "tile_app.png", 38, teal, "App") &&
         labelledTile(img / "tile_store.png", 38, red, "Shop") &&
         labelledTile(img / "tile_search.png", 38, blue, "Find") &&
         labelledTile(img / "contact_photo.png", 64, orange, "VB");
    ok = ok &&
         banner(img / "banner_web.png", {0.25, 0.45, 0.85}, {0.10, 0.20, 0.50},
                "Velmo demo: a banner image ad") &&
         banner(img / "banner_canvas.png", {0.55, 0.30, 0.70}, {0.25, 0.10, 0.40},
                "Velmo demo: tap for a canvas");
    if (!ok) {
        std::cerr << "adnet-make-images: cannot write the images\n";
        return 1;
    }
    return 0;
}
