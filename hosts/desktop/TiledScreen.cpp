/*
 * Splits the screen image into drawing areas of fixed size inside a GtkFixed and repaints them on
 * demand. The constructor lays out tiles row by row, then binds each area's draw callback to its
 * Tile entry. show maps each tile to device pixels and queues a redraw only for tiles that some
 * damage rectangle touches and no opaque cover hides. draw paints a tile from a raster-source
 * pattern that fetches the screen image at paint time.
 */
#include "hosts/desktop/TiledScreen.h"

#include <algorithm>

#include "kit/ui/Screen.h"

namespace desktop {

namespace {

// The screen's image as GTK paints it, not as it was when the tile was drawn: the image changes
// in place only between a tile's invalidation and GTK's paint.
cairo_surface_t* acquireScreenImage(cairo_pattern_t*, void*, cairo_surface_t*,
                                    const cairo_rectangle_int_t*) {
    // An extra reference keeps the image alive until releaseScreenImage drops it after the paint.
    return cairo_surface_reference(kit::Screen::main().image());
}

void releaseScreenImage(cairo_pattern_t*, void*, cairo_surface_t* image) {
    cairo_surface_destroy(image);
}

}  // namespace

// Edge tiles are cut to the space that is left. A width of 150 gives tiles at x 0, 64 and 128,
// with widths 64, 64 and 22.
TiledScreen::TiledScreen(kit::Size screenSize) : grid_(gtk_fixed_new()) {
    int width = int(screenSize.width), height = int(screenSize.height);
    gtk_widget_set_size_request(grid_, width, height);
    gtk_widget_set_can_target(grid_, FALSE);
    for (int y = 0; y < height; y += kTileSide) {
        for (int x = 0; x < width; x += kTileSide) {
            kit::PixelRect rect{x, y, std::min(kTileSide, width - x),
                                std::min(kTileSide, height - y)};
            GtkWidget* area = gtk_drawing_area_new();
            gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), rect.width);
            gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), rect.height);
            gtk_widget_set_can_target(area, FALSE);
            gtk_fixed_put(GTK_FIXED(grid_), area, x, y);
            tiles_.push_back({area, rect});
        }
    }
    // Safe because the tiles never move in the vector again and die with the window, before it.
    for (auto& tile : tiles_) {
        // Draw funcs are set in a second pass because push_back in the first loop may reallocate
        // and move earlier Tile entries, which would leave any pointer taken there stale.
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(tile.area), draw, &tile, nullptr);
    }
}

void TiledScreen::show(const kit::Region& damage, double scale,
                       const std::vector<kit::Rect>& opaqueCovers) {
    std::vector<kit::PixelRect> damaged = damage.rects();
    for (const auto& tile : tiles_) {
        // A tile's points are scaled into device pixels and taken as the enclosing pixel
        // rectangle. At scale 2, the tile (64, 0, 64, 64) becomes (128, 0, 128, 128).
        kit::PixelRect pixels = kit::PixelRect::enclosing(
            kit::Rect::make(tile.rect.x * scale, tile.rect.y * scale, tile.rect.width * scale,
                            tile.rect.height * scale));
        bool touched = std::any_of(damaged.begin(), damaged.end(), [&](const auto& rect) {
            return !rect.intersection(pixels).isEmpty();
        });
        if (touched && !isCovered(tile.rect, opaqueCovers)) {
            gtk_widget_queue_draw(tile.area);
        }
    }
}

// A tile counts as covered only when it lies wholly inside one single cover. A tile that spans two
// adjacent covers is still redrawn.
bool TiledScreen::isCovered(const kit::PixelRect& tile, const std::vector<kit::Rect>& covers) {
    return std::any_of(covers.begin(), covers.end(), [&](const kit::Rect& cover) {
        return tile.x >= cover.minX() && tile.y >= cover.minY() &&
               tile.x + tile.width <= cover.maxX() && tile.y + tile.height <= cover.maxY();
    });
}

void TiledScreen::showAll() {
    for (const auto& tile : tiles_) {
        gtk_widget_queue_draw(tile.area);
    }
}

// Nothing is painted while the screen has no image. The pattern matrix maps a tile-local point p
// to image pixel scale × (p + tile origin): at scale 2, point 0 of the tile at x 64 reads pixel
// 128.
void TiledScreen::draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    const Tile& tile = *static_cast<const Tile*>(data);
    cairo_surface_t* image = kit::Screen::main().image();
    if (!image) {
        return;
    }
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(image, &scaleX, &scaleY);
    cairo_pattern_t* source = cairo_pattern_create_raster_source(
        nullptr, CAIRO_CONTENT_COLOR_ALPHA, cairo_image_surface_get_width(image),
        cairo_image_surface_get_height(image));
    cairo_raster_source_pattern_set_acquire(source, acquireScreenImage, releaseScreenImage);
    cairo_matrix_t toImage;
    cairo_matrix_init_scale(&toImage, scaleX, scaleY);
    cairo_matrix_translate(&toImage, tile.rect.x, tile.rect.y);
    cairo_pattern_set_matrix(source, &toImage);
    // SOURCE replaces the area's pixels, alpha included, instead of blending the image over old
    // content.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, source);
    cairo_paint(cr);
    // cairo_set_source holds its own reference to the pattern, so this drops only the local one.
    cairo_pattern_destroy(source);
}

}  // namespace desktop
