// Renders the sample photo (or a given photo) through every film of the editor's strips at
// strengths 5 and 10 with the engine's film lookup filter, and lays the results out on one
// labelled sheet, so the looks can be judged side by side.
//
//   ardeno-contact-sheet --out sheet.png [--photo photo.jpg] [--cell 320]

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PrismelFilmLookupFilter.h"
#include "app/FilmCatalogue.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace {

// The column count in main allows two strengths per film, and the sheet's title and closing
// message name 5 and 10, so a change here must be carried to them.
constexpr int kStrengths[] = {5, 10};
constexpr int kFilmsPerRow = 3;
constexpr int kMargin = 16;
constexpr int kGap = 6;
// Has to hold the label, whose baseline drawCell sets 17 pixels below the picture.
constexpr int kLabelHeight = 24;
constexpr int kTitleHeight = 40;

struct Cell {
    std::string label;
    ardeno::Bitmap pixels;  // straight RGBA
};

// Builds a fresh filter and picture for each render. The filter is attached and told to capture
// the next frame before processImage produces that frame. An empty bitmap afterwards is reported
// as a timeout.
ardeno::Expected<ardeno::Bitmap> renderFilm(const ardeno::Bitmap& photo, const std::string& film,
                                            int strength) {
    auto group = prismel::PrismelFilmLookupFilter::create(prismel::PrismelFilmLook::forTable(film, strength));
    if (!group) return ardeno::makeError(group.error());
    auto picture = std::make_shared<prismel::PrismelPicture>(photo);
    picture->addTarget(*group);
    (*group)->useNextFrameForImageCapture();
    picture->processImage();
    ardeno::Bitmap out = (*group)->imageFromCurrentFramebuffer().bitmap();
    picture->removeAllTargets();
    if (out.empty()) return ardeno::makeError("rendering " + film + " timed out");
    return out;
}

void drawCell(cairo_t* cr, const Cell& cell, double x, double y, int width, int height) {
    // Cairo does not copy this buffer, so bgra must outlive every use of the surface made from it.
    const ardeno::Bitmap bgra = ardeno::redrawPremultipliedBGRA(cell.pixels, width, height);
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(const_cast<unsigned char*>(bgra.data()), CAIRO_FORMAT_ARGB32,
                                            width, height, static_cast<int>(bgra.bytesPerRow()));
    cairo_set_source_surface(cr, image, x, y);
    cairo_paint(cr);
    // This gives up only our own reference; the context keeps the surface as its source until the
    // next cairo_set_source_rgb replaces it, while bgra is still alive.
    cairo_surface_destroy(image);

    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, x + 2, y + height + 17);
    cairo_show_text(cr, cell.label.c_str());
}

// Returns the exit code, so main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "ardeno-contact-sheet: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, photoPath;
    // Widths below 64 are raised to 64, including the 0 that atoi gives for text that is not a
    // number.
    int cellWidth = 320;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last without its value fails the i + 1 test and ends in the usage
        // message.
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--photo" && i + 1 < argc)
            photoPath = argv[++i];
        else if (arg == "--cell" && i + 1 < argc)
            cellWidth = std::max(64, std::atoi(argv[++i]));
        else
            return fail("usage: ardeno-contact-sheet --out sheet.png [--photo photo.jpg] [--cell width]");
    }
    if (out.empty()) return fail("--out is required");

    if (photoPath.empty()) {
        auto sample = ardeno::resourcePath("sample", "jpg");
        if (!sample) return fail(sample.error());
        photoPath = sample->string();
    }
    auto decoded = ardeno::decodeImageFile(photoPath);
    if (!decoded) return fail(photoPath + ": " + decoded.error());
    // The photo at cell size, upright: the films are judged, not the resampling.
    const ardeno::Image upright = ardeno::uprightImage(*decoded, cellWidth);
    const ardeno::Bitmap photo = upright.bitmap().toRGBA();
    // Keeps the photo's proportions at the full cell width: a 240 x 320 photo in 320 pixel cells
    // gets 102400 / 240 = 426, rounded down. Multiplying first avoids losing the ratio to integer
    // division.
    const int cellHeight = photo.height() * cellWidth / photo.width();

    std::vector<std::string> films;
    for (const auto& entry : ardeno::defaultFilterList()) {
        const std::string key = ardeno::categoryKey(entry);
        for (int row = 0; row < ardeno::filmRowCount(ardeno::StripOwner::Editor, key); ++row)
            films.push_back(ardeno::filmFileName(key, row));
    }

    // The order here is the order on the sheet, left to right and then down. The second cell goes
    // through the same filter with the table labelled as no film, so differences from the first
    // come from the rendering path and not from a look.
    std::vector<Cell> cells;
    cells.push_back({"original", photo});
    auto identity = renderFilm(photo, "LKUP.png", 10);
    if (!identity) return fail(identity.error());
    cells.push_back({"LKUP (no film)", *identity});
    for (const auto& film : films)
        for (int strength : kStrengths) {
            // One failed render ends the program before a sheet is written.
            auto rendered = renderFilm(photo, film, strength);
            if (!rendered) return fail(rendered.error());
            // The extension is cut off for the label: "TLVN_03.jpg" at 5 becomes "TLVN_03
            // strength 5".
            cells.push_back(
                {film.substr(0, film.rfind('.')) + "  strength " + std::to_string(strength), *rendered});
        }

    // The original and its identity render share the first row with the first films.
    const int columns = kFilmsPerRow * 2;
    // Rounds up so that a partly filled last row is counted: 10 films make 22 cells, and (22 + 5)
    // / 6 = 4 rows.
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    // Gaps lie only between columns: 320 pixel cells give 32 + 1920 + 30 = 1982. The height below
    // counts one gap for every row, the last included.
    const int sheetWidth = 2 * kMargin + columns * cellWidth + (columns - 1) * kGap;
    const int sheetHeight = kTitleHeight + 2 * kMargin + rows * (cellHeight + kLabelHeight + kGap);

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetWidth, sheetHeight);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, kMargin, kMargin + 20);
    cairo_show_text(cr, "Ardeno Film: every film at strengths 5 and 10 (film lookup filter)");
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // With 6 columns, cell 8 lands in column 2 of row 1, both counted from 0.
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        drawCell(cr, cells[i], kMargin + column * (cellWidth + kGap),
                 kTitleHeight + kMargin + row * (cellHeight + kLabelHeight + kGap), cellWidth, cellHeight);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached the buffer.
    cairo_surface_flush(sheet);

    // Through the project's codec: cairo's buffer is premultiplied BGRA.
    const auto* data = cairo_image_surface_get_data(sheet);
    // Cairo chooses the row length, so it is asked for instead of being worked out from the width;
    // layout and copy must both use it.
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(sheet));
    ardeno::BitmapLayout layout = ardeno::premultipliedBGRALayout(sheetWidth, sheetHeight);
    layout.bytesPerRow = stride;
    // The vector takes its own copy of the pixels, which allows the surface to be destroyed before
    // encoding.
    const ardeno::Bitmap sheetBitmap(layout, std::vector<std::uint8_t>(data, data + stride * sheetHeight));
    cairo_surface_destroy(sheet);
    auto png = ardeno::encodePNG(sheetBitmap.toRGBA());
    if (!png) return fail(png.error());
    if (auto written = ardeno::writeFileAtomically(out, *png); !written) return fail(written.error());
    std::printf("%s: %zu films at strengths 5 and 10, %d x %d\n", out.c_str(), films.size(), sheetWidth,
                sheetHeight);
    return 0;
}
