// One way to draw a filter over still images and read the result back, for every step that wants
// pixels rather than a view: upload, draw, wait for the frame, read it, take the chain apart.
#pragma once

#include <initializer_list>
#include <memory>

#include "Linux/PrismelPicture.h"
#include "PrismelOutput.h"
#include "platform/Expected.h"
#include "platform/Image.h"

namespace prismel {

// Draws `filter` (a filter or a group, anything that is also an input) over `inputs`, the i-th
// into its input i, in that order, and reads its frame back. The pictures are taken off the filter
// afterwards; the filter's own targets are left as they are. An error, saying why, when no frame
// comes back. The images' orientation tags are ignored, and the bitmap is read as drawn.
ardeno::Expected<ardeno::Bitmap> drawAndReadBack(const std::shared_ptr<PrismelOutput>& filter,
                                                 std::initializer_list<ardeno::Image> inputs);
// The same over pictures already uploaded: a caller that lets go of its image once it is
// uploaded keeps its peak memory down by one copy.
ardeno::Expected<ardeno::Bitmap> drawAndReadBack(
    const std::shared_ptr<PrismelOutput>& filter,
    std::initializer_list<std::shared_ptr<PrismelPicture>> inputs);

}  // namespace prismel
