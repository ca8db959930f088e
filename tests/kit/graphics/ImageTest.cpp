/*
 * Builds PNG files in memory with zlib and checks Image::imageWithData against them. Valid images
 * decode to their size, images over a pixel cap are refused, malformed bytes give nullptr, and an
 * image rendered, encoded with pngData and decoded again keeps its pixels. The builder writes the
 * signature, then IHDR, one IDAT and IEND chunks, each framed by a length and a CRC.
 */
#include "kit/graphics/Image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "kit/graphics/GraphicsContext.h"

namespace kit {
namespace {

// Emits the four bytes most significant first, the order PNG uses for every integer.
void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(char((value >> shift) & 0xff));
    }
}

// A chunk is its data length, the four-letter type, the data, and a CRC-32 over type and data but
// not the length. body holds exactly the bytes the CRC covers.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    appendBigEndian(
        png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A valid RGB PNG of any size in one colour (black unless given); the rows are deflated one by
// one, so a huge image costs little memory to make.
std::string solidPNG(uint32_t width, uint32_t height, std::string_view rgb = {"\0\0\0", 3}) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
    appendChunk(png, "IHDR", header);

    // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    // The same row, a zero filter byte followed by width × 3 colour bytes, is fed to deflate once
    // per image row.
    std::string row(1, '\0');  // filter byte 0, then the pixels
    for (uint32_t x = 0; x < width; ++x) {
        row += rgb;
    }
    std::string compressed;
    char buffer[65536];
    // Every row but the last is fed with Z_NO_FLUSH, and the last with Z_FINISH. The inner loop
    // drains the 64 KiB buffer each time deflate fills it, and stops once a call leaves space. For
    // Z_FINISH, leaving space means the stream has ended.
    for (uint32_t y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    return png;
}

// The largest refused case, 4097 × 4096, is one column more than 4096 × 4096. Because solidPNG
// reuses a single row, even the 5000 × 5000 case is cheap to build.
TEST(ImageTest, DecodesAValidImageAndRefusesOneOverTheCapFromItsHeader) {
    static const struct {
        uint32_t width, height;
        bool decoded;
    } cases[] = {
        {.width = 64, .height = 32, .decoded = true},
        {.width = 1, .height = 1, .decoded = true},
        // 25 megapixels: refused before any row is decoded.
        {.width = 5000, .height = 5000, .decoded = false},
        {.width = 4097, .height = 4096, .decoded = false},  // just over 16 megapixels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto image = Image::imageWithData(solidPNG(c.width, c.height));
        // An ASSERT failure returns from the whole test, so no later case runs once one case
        // decodes wrongly.
        ASSERT_EQ(image != nullptr, c.decoded);
        if (image) {
            EXPECT_EQ(image->size(), (Size{double(c.width), double(c.height)}));
        }
    }
}

TEST(ImageTest, UndecodableBytesGiveNoImage) {
    std::string truncated = solidPNG(16, 16);
    // Halving stops the file partway through its chunks, so it has no IEND. The last case is the
    // signature alone, with no chunks.
    truncated.resize(truncated.size() / 2);
    const std::string cases[] = {"", "not an image at all", truncated,
                                 std::string("\x89PNG\r\n\x1a\n", 8)};
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(Image::imageWithData(bytes), nullptr);
    }
}

// Renders a 3×2 image with column 0 opaque red, column 1 half-transparent blue and column 2 left
// transparent. After encoding and decoding, the three pixels of the first row must match the
// original words exactly, premultiplied alpha included.
TEST(ImageTest, PNGRoundTripKeepsPixelsAndTransparency) {
    auto image = Image::render({3, 2}, [](GraphicsContext& g) {
        g.setFillColor(Color::colorWithRed(1, 0, 0, 1));
        g.fillRect(Rect::make(0, 0, 1, 2));
        g.setFillColor(Color::colorWithRed(0, 0, 1, 0.5));
        g.fillRect(Rect::make(1, 0, 1, 2));
    });
    auto decoded = Image::imageWithData(image->pngData());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), (Size{3, 2}));
    // Reads pixel x of row 0 as a native 32-bit word. The flush makes pending drawing reach memory
    // before the raw data is read.
    auto pixelAt = [](const Image& img, int x) {
        cairo_surface_flush(img.surface());
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(img.surface()))[x];
    };
    for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixelAt(*decoded, x), pixelAt(*image, x));
    }
}

// A 24-bit RGB PNG must land in opaque ARGB words, with alpha 0xff above the red, green and blue
// bytes in their order, in every pixel of every row.
TEST(ImageTest, OpaqueImageWithoutAlphaKeepsEachChannelInPlace) {
    auto image = Image::imageWithData(solidPNG(5, 3, "\x12\x34\x56"));
    ASSERT_NE(image, nullptr);
    cairo_surface_flush(image->surface());
    const auto* row = cairo_image_surface_get_data(image->surface());
    // Rows are stride bytes apart, which may exceed width × 4, so each row start is computed from
    // the stride.
    const int stride = cairo_image_surface_get_stride(image->surface());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(row + y * stride)[x], 0xff123456u);
        }
    }
}

}  // namespace
}  // namespace kit
