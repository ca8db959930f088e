#pragma once

// Shows the kit screen's image in a GTK window as a grid of tiles, each a drawing area painting
// its part of the image. A new frame asks GTK to draw again only the tiles its damage touches, so
// GTK repaints only those parts of the window; the tiles read the screen's image when GTK paints
// (a raster source), so no copy of the image is made per frame. The tiles take no input. Main
// thread only.

#include <gtk/gtk.h>

#include <vector>

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Region.h"

namespace desktop {

class TiledScreen {
  public:
    static constexpr int kTileSide = 64;

    // Makes the tiles for a screen of `screenSize` points; `widget()` holds them.
    explicit TiledScreen(kit::Size screenSize);
    TiledScreen(const TiledScreen&) = delete;
    TiledScreen& operator=(const TiledScreen&) = delete;

    GtkWidget* widget() const { return grid_; }
    // Draws again the tiles `damage` (device pixels of an image at `scale`) touches, but for
    // those wholly under one of `opaqueCovers` (points): nothing of them shows. Such a tile reads
    // the image again whenever GTK repaints it, so it is right once uncovered.
    void show(const kit::Region& damage, double scale, const std::vector<kit::Rect>& opaqueCovers);
    // Draws every tile again.
    void showAll();

  private:
    struct Tile {
        GtkWidget* area;
        kit::PixelRect rect;  // points
    };
    static void draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer tile);
    static bool isCovered(const kit::PixelRect& tile, const std::vector<kit::Rect>& covers);

    GtkWidget* grid_;
    std::vector<Tile> tiles_;
};

}  // namespace desktop
