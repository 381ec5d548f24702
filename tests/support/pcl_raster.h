// A small PCL 5 rasteriser for tests: it draws what the barcode engine
// writes (cursor moves, print direction, filled rectangles, the cursor
// stack, macros, raster rows and a few HP-GL/2 commands) into an 8-bit grey
// image at 600 dpi, so that a picture of a symbol can be checked pixel by
// pixel or handed to a barcode reader. Anything else is skipped; text is not
// drawn. It is written apart from the program's own escape-sequence reader on
// purpose: an oracle must not share the faults of what it checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::test {

// Row-major grey pixels, 0 black to 255 white.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // 255 (paper) outside the image.
    std::uint8_t At(int x, int y) const;
};

// Where the picture lies on the page. Page positions are in 600-dpi dots,
// measured from the top left corner of the (portrait) logical page, y down.
struct RasterSetup {
    int width = 0;                  // image size in pixels
    int height = 0;
    double originX = 0;             // page position shown by pixel (0,0)
    double originY = 0;
    double startX = 0;              // the cursor at the start (and after ESC E)
    double startY = 0;
    double pageWidth = 4961;        // logical page, for absolute moves while the
    double pageHeight = 7016;       // print direction is turned (A4)
    double hpglOriginX = 0;         // HP-GL/2 (0,0); its y axis points up
    double hpglOriginY = 7016;
};

// Dark ink drawn, in page dots; empty when nothing dark was drawn.
struct InkBox {
    bool empty = true;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Draws the bytes into a white image of setup.width x setup.height. Never
// reads outside the bytes nor writes outside the image, whatever they hold.
GreyImage RasterisePcl(std::string_view pcl, const RasterSetup& setup);

// The extent of the dark ink the bytes draw from the setup's start position,
// unclipped (width and height of the setup do not matter).
InkBox MeasurePcl(std::string_view pcl, const RasterSetup& setup = {});

// Draws the bytes, started at page position (0,0), into an image just large
// enough for their dark ink and a white border of borderPx on every side.
// An empty drawing gives a white image of 2 x borderPx square. The image
// holds at most 16 million pixels: a drawing larger than that is cut.
GreyImage RasterisePclFitted(std::string_view pcl, int borderPx);

// The image as a binary PGM (P5) file; false when it cannot be written.
std::string PgmBytes(const GreyImage& image);
bool WritePgm(const std::string& path, const GreyImage& image);

// One row of the image from x0 to x1 (exclusive) as text, '#' for a dark
// pixel (below 128) and '.' for a light one: failures show where a bar is.
std::string RowText(const GreyImage& image, int y, int x0, int x1);
// The same for one column, from y0 to y1 (exclusive).
std::string ColumnText(const GreyImage& image, int x, int y0, int y1);

}  // namespace qor::test
