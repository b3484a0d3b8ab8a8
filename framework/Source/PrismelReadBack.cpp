/*
 * Draws a filter once over a set of pictures and hands back the frame. Both public overloads end
 * in drawOver, which asks for the capture, links and draws each picture in turn, collects the
 * frame and unlinks the pictures.
 */
#include "PrismelReadBack.h"

#include <vector>

#include "platform/Assert.h"

namespace prismel {

namespace {

constexpr const char* kSourceFile = "framework/Source/PrismelReadBack";

ardeno::Expected<ardeno::Bitmap> drawOver(const std::shared_ptr<PrismelOutput>& filter,
                                          const std::vector<std::shared_ptr<PrismelPicture>>& pictures) {
    const auto input = asInput(filter);
    ARDENO_ASSERT(input, kSourceFile, "Only a filter that takes input can be drawn over images");
    // Asked for before any picture is processed, since the last processImage may already set off
    // the draw to be captured.
    filter->useNextFrameForImageCapture();
    // Each input's slot is named: an earlier frame may still be on its way, so the filter cannot
    // yet tell which of its inputs are taken.
    int slot = 0;
    for (const auto& picture : pictures) {
        picture->addTarget(input, slot++);
        picture->processImage();
    }
    ardeno::Expected<ardeno::Bitmap> frame = filter->capturedFrame();
    // Unlinking comes before the result is checked, so it happens after a failed capture too.
    for (const auto& picture : pictures) picture->removeAllTargets();
    // An empty bitmap becomes an error, so a caller has one condition to test.
    if (frame && frame->empty()) return ardeno::makeError("The engine brought no image back");
    return frame;
}

}  // namespace

ardeno::Expected<ardeno::Bitmap> drawAndReadBack(const std::shared_ptr<PrismelOutput>& filter,
                                                 std::initializer_list<ardeno::Image> inputs) {
    std::vector<std::shared_ptr<PrismelPicture>> pictures;
    pictures.reserve(inputs.size());
    for (const ardeno::Image& input : inputs) pictures.push_back(std::make_shared<PrismelPicture>(input));
    return drawOver(filter, pictures);
}

ardeno::Expected<ardeno::Bitmap> drawAndReadBack(
    const std::shared_ptr<PrismelOutput>& filter,
    std::initializer_list<std::shared_ptr<PrismelPicture>> inputs) {
    return drawOver(filter, std::vector<std::shared_ptr<PrismelPicture>>(inputs));
}

}  // namespace prismel
