/*
 * Converts camera samples to RGBA bitmaps on the CPU and renders reference pictures with the
 * engine's own filters. Each frame handed to FrameKeeper goes through rgbaOfSample and is stored
 * under a mutex, so a test can ask for frames while others are still arriving. cameraLook and
 * cameraLookInView share one chain builder, which links the filters, lets a callback attach an end
 * and process the picture, and unlinks the filters once the callback has its bitmap.
 */
#include "CameraTestSupport.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelContext.h"
#include "PrismelCropFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"

namespace ardeno::test {

// Gives an empty Bitmap when the caps do not describe raw video, when the buffer cannot be mapped,
// and for an NV12 frame that comes without a matrix.
Bitmap rgbaOfSample(GstSample* sample, const GLfloat* matrix) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return {};
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    Bitmap out;
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&info);
    if (f == GST_VIDEO_FORMAT_NV12 && matrix) {
        const auto* Y = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const auto* UV = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
        const int ys = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), uvs = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
        const int cw = GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1), ch = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1);
        const bool full = GST_VIDEO_INFO_COLORIMETRY(&info).range == GST_VIDEO_COLOR_RANGE_0_255;
        // Clamping repeats the edge sample, which the interpolation needs: at x = 0 with
        // half-width chroma, u is -0.25, so x0 is -1 and lies outside the plane.
        auto chroma = [&](int cx, int cy, int c) {
            cx = std::clamp(cx, 0, cw - 1);
            cy = std::clamp(cy, 0, ch - 1);
            return UV[cy * uvs + cx * 2 + c] / 255.0;
        };
        out = makeBitmap(w, h, [&](int x, int y) {
            // Maps the centre of a luma pixel to chroma coordinates. With w = 4 and cw = 2, x = 1
            // gives u = 1.5 * 2 / 4 - 0.5 = 0.25, so the result is three quarters of sample 0 and
            // one quarter of sample 1.
            const double u = (x + 0.5) * cw / w - 0.5, v = (y + 0.5) * ch / h - 0.5;
            const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
            const double fx = u - x0, fy = v - y0;
            double cbcr[2];
            for (int c = 0; c < 2; ++c)
                cbcr[c] = (1 - fy) * ((1 - fx) * chroma(x0, y0, c) + fx * chroma(x0 + 1, y0, c)) +
                          fy * ((1 - fx) * chroma(x0, y0 + 1, c) + fx * chroma(x0 + 1, y0 + 1, c));
            // Video-range luma has its black at 16, so that offset goes first; stretching the
            // range is left to the matrix, which must therefore match the frame's range.
            const double yy = Y[y * ys + x] / 255.0 - (full ? 0.0 : 16.0 / 255.0);
            const double cb = cbcr[0] - 0.5, cr = cbcr[1] - 0.5;
            auto level = [](double v) {
                return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
            };
            // The matrix is read column by column: 0 to 2 weigh luma, 4 and 5 Cb, 6 and 7 Cr. Red
            // takes nothing from Cb and blue nothing from Cr, so elements 3 and 8 are not read.
            return RGBA{level(matrix[0] * yy + matrix[6] * cr),
                        level(matrix[1] * yy + matrix[4] * cb + matrix[7] * cr),
                        level(matrix[2] * yy + matrix[5] * cb), 255};
        });
    } else if (f != GST_VIDEO_FORMAT_NV12) {
        // Every format other than NV12 is read here as four bytes a pixel, in R, G, B order unless
        // it is one of the two BGR formats below.
        const auto* p = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const bool bgr = f == GST_VIDEO_FORMAT_BGRx || f == GST_VIDEO_FORMAT_BGRA;
        out = makeBitmap(w, h, [&](int x, int y) {
            const std::uint8_t* q = p + y * stride + x * 4;
            return bgr ? RGBA{q[2], q[1], q[0], 255} : RGBA{q[0], q[1], q[2], 255};
        });
    }
    // The lambdas above read the mapped planes directly, so unmapping has to wait until makeBitmap
    // has filled the bitmap.
    gst_video_frame_unmap(&frame);
    return out;
}

// The conversion runs before the lock is taken, so a test calling last() does not wait for it.
void FrameKeeper::willOutputSampleBuffer(const prismel::PrismelCameraFrame& frame) {
    Bitmap rgba = rgbaOfSample(frame.sample);
    std::lock_guard lock(mutex_);
    // The map gets its copy first, because the next line moves the bitmap away. A later frame of
    // the same size replaces the earlier one.
    bySize_[{rgba.width(), rgba.height()}] = rgba;
    frame_ = std::move(rgba);
}

Bitmap FrameKeeper::last() {
    std::lock_guard lock(mutex_);
    return frame_;
}

Bitmap FrameKeeper::lastOfSize(int width, int height) {
    std::lock_guard lock(mutex_);
    const auto found = bySize_.find({width, height});
    return found == bySize_.end() ? Bitmap() : found->second;
}

namespace {

// picture → [centred square] → exposure −0.1 → film, handed to `finish` to add its end and run.
Bitmap throughCameraChain(
    const Bitmap& frame, const std::string& film, int strength, bool square,
    const std::function<Bitmap(prismel::PrismelPicture&, prismel::PrismelOutput&)>& run) {
    // The lookup is the last filter of the chain, so it is what the callback reads from or adds a
    // target to.
    auto lookup =
        prismel::PrismelFilmLookupFilter::create(prismel::PrismelFilmLook::forTable(film, strength)).value();
    auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
    exposure->setExposure(-0.1);
    auto picture = std::make_shared<prismel::PrismelPicture>(frame);
    std::shared_ptr<prismel::PrismelOutput> first = exposure;
    if (square) {
        // The crop rectangle is in fractions of the frame. For 400 x 300 the side is 300, which
        // gives x = 0.125, y = 0, width 0.75 and height 1.
        const double side = std::min(frame.width(), frame.height());
        auto crop = std::make_shared<prismel::PrismelCropFilter>(
            prismel::Rect{(1 - side / frame.width()) / 2, (1 - side / frame.height()) / 2,
                          side / frame.width(), side / frame.height()});
        crop->addTarget(exposure);
        first = crop;
    }
    // `first` is held as an output so that it can be unlinked below, while addTarget needs its
    // input side, hence the cast.
    picture->addTarget(std::dynamic_pointer_cast<prismel::PrismelInput>(first));
    exposure->addTarget(lookup);
    Bitmap out = run(*picture, *lookup);
    // Unlinking comes after the run, when the result is already in `out`. Without a crop `first`
    // is the exposure filter itself, which is then cleared twice. Clearing the lookup also drops a
    // view the callback added.
    picture->removeAllTargets();
    first->removeAllTargets();
    exposure->removeAllTargets();
    lookup->removeAllTargets();
    return out;
}

}  // namespace

Bitmap cameraLook(const Bitmap& frame, const std::string& film, int strength, bool square) {
    return throughCameraChain(frame, film, strength, square,
                              [](prismel::PrismelPicture& picture, prismel::PrismelOutput& last) {
                                  // The capture is requested before the picture is processed and
                                  // read afterwards; this order ties the image to this render.
                                  last.useNextFrameForImageCapture();
                                  picture.processImage();
                                  return last.imageFromCurrentFramebuffer().bitmap();
                              });
}

Bitmap cameraLookInView(const Bitmap& frame, const std::string& film, int strength, prismel::Size bounds,
                        double scale) {
    return throughCameraChain(frame, film, strength, false,
                              [&](prismel::PrismelPicture& picture, prismel::PrismelOutput& last) {
                                  auto view = std::make_shared<prismel::PrismelView>(bounds, scale);
                                  view->layoutSubviews();
                                  Bitmap out;
                                  // The presenter writes to a local variable by reference, so it
                                  // is taken off again before this function returns.
                                  view->setPresenter([&](const Bitmap& f) { out = f; });
                                  last.addTarget(view);
                                  picture.processImage();
                                  // The empty block makes this thread wait for the processing
                                  // queue, so that drawing queued by processImage is finished
                                  // before `out` is returned.
                                  prismel::dispatchSyncOnProcessingQueue([] {});
                                  view->setPresenter(nullptr);
                                  return out;
                              });
}

}  // namespace ardeno::test
