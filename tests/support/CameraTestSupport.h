// Helpers for tests with a camera: camera frames as straight RGBA, a delegate that keeps the frame
// processed last, and the engine's own render of a frame through the camera screen's chain, which
// a test compares with what the screen showed or saved.
#pragma once

#include <gst/gst.h>

#include <map>
#include <mutex>
#include <string>

#include "GLProgram.h"
#include "Linux/PrismelVideoCamera.h"
#include "platform/Image.h"

namespace ardeno::test {

// A camera frame as straight RGBA on the CPU: packed frames as they are (padding opaque), planar
// ones through the conversion formula with the given matrix, chroma sampled bilinearly as the GPU
// samples its half-size plane.
Bitmap rgbaOfSample(GstSample* sample, const GLfloat* matrix = nullptr);

// Keeps the camera frame processed last, as RGBA, and the last one of each size: a still taken at
// the photo mode is told from the live frames around it by its size.
struct FrameKeeper : prismel::PrismelVideoCameraDelegate {
    void willOutputSampleBuffer(const prismel::PrismelCameraFrame& frame) override;
    Bitmap last();
    Bitmap lastOfSize(int width, int height);

private:
    std::mutex mutex_;
    Bitmap frame_;
    std::map<std::pair<int, int>, Bitmap> bySize_;
};

// film(exposure −0.1(frame)) at a camera strength, rendered by the engine from a picture of the
// frame: read back at the frame's size (its centred square first when `square`), or drawn into a
// view of the given bounds and scale as a screen's preview would show it.
Bitmap cameraLook(const Bitmap& frame, const std::string& film, int strength, bool square = false);
Bitmap cameraLookInView(const Bitmap& frame, const std::string& film, int strength, prismel::Size bounds,
                        double scale);

}  // namespace ardeno::test
