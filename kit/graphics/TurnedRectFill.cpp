#include "kit/graphics/TurnedRectFill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/graphics/Region.h"

namespace kit {

namespace {

constexpr int kMaxSide = 4096;

using Corner = Point;
using Quad = std::array<Corner, 4>;

// x · a / 255, rounded, for each byte of `x` at once (two bytes a multiplication).
uint32_t scaleBytes(uint32_t x, uint32_t a) {
    uint32_t evens = (x & 0xff00ffu) * a + 0x800080u;
    evens = ((evens + ((evens >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    uint32_t odds = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
    odds = (odds + ((odds >> 8) & 0xff00ffu)) & 0xff00ff00u;
    return odds | evens;
}

// `source` (premultiplied) over `pixel`.
uint32_t over(uint32_t source, uint32_t pixel) {
    return source + scaleBytes(pixel, 255 - (source >> 24));
}

// `count` pixels from `pixels` on, each with `source` over it.
void blendRun(uint32_t* pixels, int count, uint32_t source) {
    uint32_t keep = 255 - (source >> 24);
    if (keep == 0) {
        std::fill(pixels, pixels + count, source);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), keep16 = _mm_set1_epi16(short(keep));
    const __m128i half = _mm_set1_epi16(0x80), source4 = _mm_set1_epi32(int(source));
    auto scale = [&](__m128i bytes16) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(bytes16, keep16), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= count; i += 4) {
        __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i kept = _mm_packus_epi16(scale(_mm_unpacklo_epi8(under, zero)),
                                        scale(_mm_unpackhi_epi8(under, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_add_epi8(kept, source4));
    }
#endif
    for (; i < count; ++i) {
        pixels[i] = over(source, pixels[i]);
    }
}

// 0 to 255 for a pixel's accumulated signed coverage.
uint32_t coverageOf(float sum) {
    return uint32_t(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f);
}

// The colour as cairo turns it into a pixel: premultiplied in 16 bits, then the top 8 kept.
uint32_t premultipliedPixel(const Color& color) {
    auto unit = [](double v) { return v > 0 ? std::min(v, 1.0) : 0.0; };
    auto byte = [](double v) { return uint32_t(uint16_t(v * 65535.0 + 0.5)) >> 8; };
    double alpha = unit(color.alpha);
    return byte(alpha) << 24 | byte(unit(color.red) * alpha) << 16 |
           byte(unit(color.green) * alpha) << 8 | byte(unit(color.blue) * alpha);
}

int ceilOfPositive(float v) {
    int i = int(v);
    return i + (float(i) < v ? 1 : 0);
}

// The signed area a closed outline covers of each pixel of some rows, accumulated cell by cell
// as each edge adds the area it leaves on its right; a row's running sum is then each pixel's
// covered share. Coordinates are relative to the outline's bounding box, so a pixel's coverage
// does not depend on which rows or columns the clip lets through.
class CoverageGrid {
  public:
    void reset(int width, int rowBegin, int rowEnd) {
        width_ = width;
        pitch_ = width + 2;
        rowBegin_ = rowBegin;
        rowEnd_ = rowEnd;
        size_t cells = size_t(pitch_) * size_t(rowEnd - rowBegin);
        if (cells_.size() < cells) {
            cells_.resize(cells);
        }
        std::memset(cells_.data(), 0, cells * sizeof(float));
        rows_.assign(size_t(rowEnd - rowBegin), RowCells{{pitch_, pitch_}, {-1, -1}});
    }

    void addEdge(float x0, float y0, float x1, float y1) {
        if (y0 == y1) {
            return;
        }
        int side = 0;
        float direction = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            side = 1;
            direction = -1;
        }
        float slope = (x1 - x0) / (y1 - y0);
        int last = std::min(rowEnd_, ceilOfPositive(y1));
        for (int y = std::max(rowBegin_, int(y0)); y < last; ++y) {
            float top = std::max(float(y), y0), bottom = std::min(float(y + 1), y1);
            float xTop = std::clamp(x0 + (top - y0) * slope, 0.0f, float(width_));
            float xBottom = std::clamp(x0 + (bottom - y0) * slope, 0.0f, float(width_));
            addCrossing(y - rowBegin_, side, (bottom - top) * direction, xTop, xBottom);
        }
    }

    // Blends `source` by coverage over the pixels of `part` (grid coordinates) of an image whose
    // grid row y starts at `rowStart(y)`, grid column 0 being its column `originX`.
    template <typename RowStart>
    void blend(uint32_t source, const PixelRect& part, int originX, RowStart rowStart) const {
        int last = std::min(part.y + part.height, rowEnd_);
        for (int y = std::max(part.y, rowBegin_); y < last; ++y) {
            blendRow(y - rowBegin_, rowStart(y), originX, source, part.x, part.x + part.width);
        }
    }

  private:
    // The cells one row's edges touch, [first, end): those of edges going down and going up.
    // A convex outline has the one kind on one side and the other on the other, and full
    // coverage between.
    struct RowCells {
        int first[2];
        int end[2];
    };

    void addCrossing(int row, int side, float height, float xTop, float xBottom) {
        float* cells = cells_.data() + size_t(row) * size_t(pitch_);
        float left = std::min(xTop, xBottom), right = std::max(xTop, xBottom);
        int leftCell = int(left), rightCell = ceilOfPositive(right);
        RowCells& touched = rows_[size_t(row)];
        touched.first[side] = std::min(touched.first[side], leftCell);
        touched.end[side] = std::max(touched.end[side], std::max(rightCell, leftCell + 1) + 1);
        if (rightCell <= leftCell + 1) {
            float share = 0.5f * (xTop + xBottom) - float(leftCell);
            cells[leftCell] += height - height * share;
            cells[leftCell + 1] += height * share;
            return;
        }
        // The edge crosses several cells: the area left of it grows quadratically in the first
        // and last, linearly in between.
        float step = 1 / (right - left);
        float leftPart = left - float(leftCell), rightPart = right - float(rightCell) + 1;
        float first = 0.5f * step * (1 - leftPart) * (1 - leftPart);
        float last = 0.5f * step * rightPart * rightPart;
        cells[leftCell] += height * first;
        if (rightCell == leftCell + 2) {
            cells[leftCell + 1] += height * (1 - first - last);
        } else {
            float second = step * (1.5f - leftPart);
            cells[leftCell + 1] += height * (second - first);
            for (int x = leftCell + 2; x < rightCell - 1; ++x) {
                cells[x] += height * step;
            }
            float beforeLast = second + float(rightCell - leftCell - 3) * step;
            cells[rightCell - 1] += height * (1 - beforeLast - last);
        }
        cells[rightCell] += height * last;
    }

    // Grid column x is `pixels[originX + x]`; only those from `columnBegin` to `columnEnd` are
    // drawn.
    void blendRow(int row, uint32_t* pixels, int originX, uint32_t source, int columnBegin,
                  int columnEnd) const {
        const RowCells& touched = rows_[size_t(row)];
        int firstSide = touched.first[1] < touched.first[0] ? 1 : 0;
        int begin = touched.first[firstSide];
        int end = std::max(touched.end[0], touched.end[1]);
        if (end <= begin) {
            return;
        }
        int firstEnd = touched.end[firstSide], secondBegin = touched.first[1 - firstSide];
        if (secondBegin <= firstEnd || touched.end[1 - firstSide] < 0) {
            firstEnd = secondBegin = end;
        }
        const float* cells = cells_.data() + size_t(row) * size_t(pitch_);
        float sum = 0;
        auto blendCells = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                sum += cells[x];
                uint32_t coverage = coverageOf(sum);
                if (coverage != 0 && x >= columnBegin && x < columnEnd) {
                    uint32_t& pixel = pixels[originX + x];
                    pixel = over(coverage == 255 ? source : scaleBytes(source, coverage), pixel);
                }
            }
        };
        blendCells(begin, firstEnd);
        int runBegin = std::max(firstEnd, columnBegin), runEnd = std::min(secondBegin, columnEnd);
        uint32_t coverage = coverageOf(sum);
        if (runEnd > runBegin && coverage != 0) {
            blendRun(pixels + (originX + runBegin), runEnd - runBegin,
                     coverage == 255 ? source : scaleBytes(source, coverage));
        }
        blendCells(secondBegin, end);
    }

    int width_ = 0, pitch_ = 0, rowBegin_ = 0, rowEnd_ = 0;
    std::vector<float> cells_;
    std::vector<RowCells> rows_;
};

CoverageGrid& scratchGrid() {
    static CoverageGrid grid;
    return grid;
}

// True when the corners do not make an axis-aligned rectangle, to well within the 1/256 of a
// pixel cairo places points at (a turn by a right angle leaves rounding errors of 1e-16).
bool isTurned(const Quad& c) {
    auto same = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    bool upright = same(c[0].x, c[3].x) && same(c[1].x, c[2].x) && same(c[0].y, c[1].y) &&
                   same(c[2].y, c[3].y);
    bool onItsSide = same(c[0].x, c[1].x) && same(c[2].x, c[3].x) && same(c[0].y, c[3].y) &&
                     same(c[1].y, c[2].y);
    return !upright && !onItsSide;
}

// How user space with an identity matrix maps to the target's pixels: the surface's device scale
// and offset (a group's offset places its smaller surface), which cairo_user_to_device leaves out.
struct PixelMapping {
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;

    explicit PixelMapping(cairo_surface_t* target) {
        cairo_surface_get_device_scale(target, &scaleX, &scaleY);
        cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    }
    Corner pixel(double x, double y) const { return {x * scaleX + offsetX, y * scaleY + offsetY}; }
};

// The clip in the target's pixels; false when it is not made of whole pixels.
bool pixelClip(cairo_t* cr, const PixelMapping& mapping, std::vector<PixelRect>& rects) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool whole = list->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        Corner from = mapping.pixel(r.x, r.y), to = mapping.pixel(r.x + r.width, r.y + r.height);
        whole = from.x == std::round(from.x) && from.y == std::round(from.y) &&
                to.x == std::round(to.x) && to.y == std::round(to.y);
        rects.push_back({int(from.x), int(from.y), int(to.x - from.x), int(to.y - from.y)});
    }
    cairo_rectangle_list_destroy(list);
    return whole;
}

bool isArgbImage(cairo_surface_t* target) {
    return cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32;
}

// The corners in the target's pixels, placed on a grid of 1/256 of a pixel as cairo places
// points: the same rectangle drawn through another device offset (a group) then lands on exactly
// the same coverage, whatever the last bits of the transform's arithmetic.
Quad pixelCorners(cairo_t* cr, const PixelMapping& mapping, const Rect& rect) {
    Quad corners{{{rect.minX(), rect.minY()},
                  {rect.maxX(), rect.minY()},
                  {rect.maxX(), rect.maxY()},
                  {rect.minX(), rect.maxY()}}};
    for (Corner& corner : corners) {
        cairo_user_to_device(cr, &corner.x, &corner.y);
        corner = mapping.pixel(corner.x, corner.y);
        corner.x = std::round(corner.x * 256) / 256;
        corner.y = std::round(corner.y * 256) / 256;
    }
    return corners;
}

// The pixels the corners' bounding box touches; false when they are not finite or too far apart.
bool boundingPixels(const Quad& corners, PixelRect& box) {
    Rect bounds = Rect::bounding(corners.data(), corners.data() + corners.size());
    if (!(bounds.width() <= kMaxSide && bounds.height() <= kMaxSide) ||
        !std::isfinite(bounds.minX() + bounds.maxX() + bounds.minY() + bounds.maxY())) {
        return false;
    }
    box.x = int(std::floor(bounds.minX()));
    box.y = int(std::floor(bounds.minY()));
    box.width = int(std::ceil(bounds.maxX())) - box.x;
    box.height = int(std::ceil(bounds.maxY())) - box.y;
    return true;
}

void fillQuad(cairo_surface_t* target, const Quad& corners, const PixelRect& box,
              const std::vector<PixelRect>& clip, uint32_t source) {
    PixelRect shown;
    for (const PixelRect& rect : clip) {
        shown = shown.unionWith(rect.intersection(box));
    }
    if (shown.isEmpty()) {
        return;
    }
    CoverageGrid& grid = scratchGrid();
    grid.reset(box.width, shown.y - box.y, shown.y + shown.height - box.y);
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& from = corners[i];
        const Corner& to = corners[(i + 1) % corners.size()];
        grid.addEdge(float(from.x - box.x), float(from.y - box.y), float(to.x - box.x),
                     float(to.y - box.y));
    }
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    int stride = cairo_image_surface_get_stride(target);
    auto rowStart = [&](int row) {
        return reinterpret_cast<uint32_t*>(data + size_t(box.y + row) * size_t(stride));
    };
    for (const PixelRect& rect : clip) {
        PixelRect part = rect.intersection(box);
        if (!part.isEmpty()) {
            grid.blend(source, {part.x - box.x, part.y - box.y, part.width, part.height}, box.x,
                       rowStart);
        }
    }
    cairo_surface_mark_dirty(target);
}

}  // namespace

bool fillTurnedRect(cairo_t* cr, const Rect& rect, const Color& color) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (!isArgbImage(target) || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) {
        return false;
    }
    PixelMapping mapping(target);
    Quad corners = pixelCorners(cr, mapping, rect);
    PixelRect box;
    std::vector<PixelRect> clip;
    if (!isTurned(corners) || !boundingPixels(corners, box) || !pixelClip(cr, mapping, clip)) {
        return false;
    }
    PixelRect surface{0, 0, cairo_image_surface_get_width(target),
                      cairo_image_surface_get_height(target)};
    for (PixelRect& part : clip) {
        part = part.intersection(surface);
    }
    fillQuad(target, corners, box, clip, premultipliedPixel(color));
    return true;
}

}  // namespace kit
