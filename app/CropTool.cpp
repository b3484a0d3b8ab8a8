// The crop tool: the box laid over the displayed photo, the square's corner and move drags and the
// dimming mask.
#include "app/CropTool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Drawing.h"

namespace ardeno {

using prismel::Point;

namespace {

constexpr double kBoxWidth = 310;
constexpr double kHandleSide = 22;

RectF rectF(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

Bitmap CropMaskPath::render(int width, int height) const { return fillEvenOdd(width, height, rects, fill); }

Rect cropBoxFrame(prismel::Size photo, double boxHeight) {
    const auto w = static_cast<float>(photo.width), h = static_cast<float>(photo.height);
    const auto u = static_cast<float>(boxHeight), side = static_cast<float>(kBoxWidth);
    float width = side, height = h * side / w;
    // A portrait photo is led by the height unless that makes it wider than 310. With boxHeight
    // 400, a 300 x 400 photo becomes 300 x 400 at x 5, while 360 x 400 keeps the width-led 310 x
    // 344.4.
    if (w < h && !(w * u / h > side)) {
        width = w * u / h;
        height = u;
    }
    return {(kBoxWidth - width) / 2, (boxHeight - height) / 2, width, height};
}

// The top-left corner stays where it is. A frame filling a 310 x 232.5 box gives side 232.5, and
// one that starts past an edge gives side 0.
Rect squaredCropFrame(Rect frame, prismel::Size box) {
    // A landscape photo's square by its width would reach below the box; it stops at the edge.
    const double side = std::max(0.0, std::min({frame.width, box.width - frame.x, box.height - frame.y}));
    return {frame.x, frame.y, side, side};
}

// The location says where the corner goes; the translation just chooses which coordinate to
// follow. Each case limits x and y separately, takes the one whose movement asks for the smaller
// square, and derives the other from the diagonal, so the opposite corner stays fixed.
Rect dragCropCorner(int handleTag, Rect square, prismel::Size box, Point location, Point translation) {
    if (handleTag < 0 || handleTag > 3) return square;
    const Rect sq = squaredCropFrame(square, box);
    const double X = sq.x, Y = sq.y, R = X + sq.width, B = Y + sq.width;
    const double BW = box.width, BH = box.height, mx = 0.1 * BW, my = 0.1 * BH;
    const double lx = location.x, ly = location.y, tx = translation.x, ty = translation.y;
    Rect result;
    double fixedX = 0, fixedY = 0, room = 0;  // the opposite corner, and the largest side from it
    switch (handleTag) {
        case 0: {  // top-left, along y = x + c
            // The lower limits -c and c keep the derived coordinate from going below 0. With a 300
            // square at the origin of a 300 x 400 box, a touch at (50, 60) moved by (50, 60)
            // follows y: the corner is (60, 60) and the side 240.
            const double c = Y - X;
            const double x = std::max(std::min(lx, std::max(R - mx, mx)), std::max(-c, 0.0));
            const double y = std::max(std::min(ly, std::max(B - my, my)), std::max(c, 0.0));
            const Point corner = ty - tx <= 0 ? Point{x, x + c} : Point{y - c, y};
            result = {corner.x, corner.y, R - corner.x, B - corner.y};
            fixedX = R, fixedY = B, room = std::min(R, B);
            break;
        }
        case 1: {  // bottom-left, along y = c - x
            // On this diagonal x + y is constant, so a limit on one coordinate guards the other: x
            // no less than c - BH keeps y within the box's height, and y no more than c keeps x
            // from going negative.
            const double c = B + X;
            const double x = std::max(std::min(lx, std::max(R - mx, mx)), std::max(c - BH, 0.0));
            const double y = std::max(std::min(ly, std::min(c, BH)), std::max(Y + my, my));
            const Point corner = ty + tx >= 0 ? Point{x, c - x} : Point{c - y, y};
            result = {corner.x, Y, R - corner.x, corner.y - Y};
            fixedX = R, fixedY = Y, room = std::min(R, BH - Y);
            break;
        }
        case 2: {  // top-right, along y = c - x
            const double c = Y + R;
            const double x = std::max(std::min(lx, std::min(c, BW)), std::max(X + mx, mx));
            const double y = std::max(std::min(ly, std::max(B - my, my)), std::max(c - BW, 0.0));
            const Point corner = ty + tx <= 0 ? Point{x, c - x} : Point{c - y, y};
            result = {X, corner.y, corner.x - X, B - corner.y};
            fixedX = X, fixedY = B, room = std::min(BW - X, B);
            break;
        }
        default: {  // 3, bottom-right, along y = x + c
            const double c = B - R;
            const double x = std::max(std::min(lx, std::min(BH - c, BW)), std::max(X + mx, mx));
            const double y = std::max(std::min(ly, std::min(BW + c, BH)), std::max(Y + my, my));
            const Point corner = ty - tx >= 0 ? Point{x, x + c} : Point{y - c, y};
            result = {X, Y, corner.x - X, corner.y - Y};
            fixedX = X, fixedY = Y, room = std::min(BW - X, BH - Y);
            break;
        }
    }
    // Near an edge the minimum distances can push a small square past the box, or its corner past
    // the fixed one: keep a square of at least the smaller tenth inside the box, from the fixed corner.
    const double least = std::min({mx, my, room});
    // In a 310 x 400 box, a square 20 wide at x 290, y 0 leaves handle 3 a room of 20, yet the
    // minimum distance asks for at least 31; the side comes back to 20.
    if (result.width > room || result.width < least) {
        const double side = std::max(std::min(std::max(result.width, least), room), 0.0);
        const bool left = handleTag == 0 || handleTag == 1, top = handleTag == 0 || handleTag == 2;
        result = {left ? fixedX - side : fixedX, top ? fixedY - side : fixedY, side, side};
    }
    return result;
}

// The translation counts from start, not from the last event. start must fit in the box, because
// the upper limit is applied last and would otherwise give a negative origin. A frame as large as
// the box stays put.
Rect moveCropFrame(Rect start, prismel::Size box, Point translation) {
    return {std::min(std::max(start.x + translation.x, 0.0), box.width - start.width),
            std::min(std::max(start.y + translation.y, 0.0), box.height - start.height), start.width,
            start.height};
}

prismel::Rect cropRegion(Rect square, prismel::Size box) {
    // The negated tests catch NaN as well as zero and negative sizes; the region is then the whole
    // photo.
    if (!(box.width > 0) || !(box.height > 0)) return {0, 0, 1, 1};
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    const double x = unit(square.x / box.width), y = unit(square.y / box.height);
    // The size is cut to what the origin leaves over. A 155 square at (155, 0) in a 310 x 400 box
    // gives 0.5, 0, 0.5, 0.3875.
    return {x, y, std::min(unit(square.width / box.width), 1 - x),
            std::min(unit(square.height / box.height), 1 - y)};
}

// ---------------------------------------------------------------------------------------------
// The crop tool's models and gestures

CropTool::CropTool(const DeviceProfile& device, Host host) : device_(device), host_(std::move(host)) {
    cropBottomView.hidden = true;
    cropBackground.backgroundColor = Colour{0, 0, 0, 0.5};
    const Colour handleColours[4] = {{1, 0, 0, 1}, {1, 0.5, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    for (int tag = 0; tag < 4; ++tag) {
        cropHandles[tag].tag = tag;
        cropHandles[tag].alpha = 0.5;
        cropHandles[tag].backgroundColor = handleColours[tag];
        cropHandles[tag].frame = {0, 0, kHandleSide, kHandleSide};
    }
}

void CropTool::openCropTool() {
    // The guard's destructor notifies when the function ends, after boxShown, so observers read
    // finished frames. It must be declared before any early return.
    const Change change{*this};
    const double boxHeight = device_.isTablet() || device_.longerScreenSide() < 568 ? 312 : 400;
    const Rect box = cropBoxFrame(host_.photoSize(), boxHeight);
    cropBottomView.frame = box;
    // Both frames are in the box's own coordinates, hence the origin at 0. The grid covers the
    // whole photo and need not be square until the first corner drag squares it.
    cropBackground.frame = cropGrid.frame = {0, 0, box.width, box.height};
    updateCropGrid();
    cropBottomView.hidden = false;
    host_.boxShown(true);
}

// The frames are left alone, so region() still answers with the last crop until the tool is opened
// again.
void CropTool::close() {
    const Change change{*this};
    cropBottomView.hidden = true;
    host_.boxShown(false);
}

void CropTool::updateCropGrid() {
    mask.rects = {rectF(cropBackground.frame), rectF(cropGrid.frame)};
    mask.fill = Colour::black();
    mask.evenOdd = true;
    // The handles stay pinned to the square's corners.
    const Rect& g = cropGrid.frame;
    const double right = g.width - kHandleSide, bottom = g.height - kHandleSide;
    const Point corners[4] = {{0, 0}, {0, bottom}, {right, 0}, {right, bottom}};
    // Masking the tag keeps the index within the four corners, whose order matches the cases in
    // dragCropCorner.
    for (CropHandle& handle : cropHandles)
        handle.frame = {corners[handle.tag & 3].x, corners[handle.tag & 3].y, kHandleSide, kHandleSide};
}

void CropTool::panCircleView(const PanGesture& gesture) {
    const Change change{*this};
    // Each event can start from the current square because the location is absolute and the
    // opposite corner does not move; no start frame has to be stored.
    cropGrid.frame = dragCropCorner(gesture.viewTag, cropGrid.frame,
                                    {cropBottomView.frame.width, cropBottomView.frame.height},
                                    gesture.location, gesture.translation);
    updateCropGrid();
}

void CropTool::panGridView(const PanGesture& gesture) {
    const Change change{*this};
    if (gesture.state == GestureState::Began) {
        // The test is against the box, not the square, so a drag that begins on the dimmed area
        // moves the square too.
        const Point p = gesture.location;
        gridPanInside_ =
            p.x >= 0 && p.y >= 0 && p.x <= cropBottomView.frame.width && p.y <= cropBottomView.frame.height;
        gridPanStart_ = cropGrid.frame;
        return;
    }
    if (!gridPanInside_) return;
    // Moving from the stored start matters because translations are cumulative: events of 10 and
    // then 20 must end at 20, where adding to the current frame would give 30.
    cropGrid.frame = moveCropFrame(gridPanStart_, {cropBackground.frame.width, cropBackground.frame.height},
                                   gesture.translation);
    updateCropGrid();
    if (gesture.state == GestureState::Ended) gridPanInside_ = false;
}

prismel::Rect CropTool::region() const {
    return cropRegion(cropGrid.frame, {cropBackground.frame.width, cropBackground.frame.height});
}

}  // namespace ardeno
