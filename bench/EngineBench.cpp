// The engine's own overhead: a pass-through filter render plus readback of a 4096 x 3072 image,
// against the bare floor of the same GL work (one upload, one draw, one glReadPixels); and how
// many GL framebuffers and textures exist after 1,000 frames of a two-filter chain.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "PrismelFramebuffer.h"

using namespace prismel;

namespace {

// Times the engine against hand-written GL and checks that GL objects do not pile up. The first
// two benchmarks share one cached noise bitmap of this size: one builds a new picture and filter
// in each iteration, the other sets up its GL objects once and times only upload, draw and
// readback, so comparing their MP/s shows what the engine adds. The third keeps one chain alive
// and reports object counts. GL calls made here directly run inside dispatchSyncOnProcessingQueue.
constexpr int kWidth = 4096, kHeight = 3072;

// Built on the first call and then reused; both callers fetch it before their timing loop, so
// filling it is not measured.
const ardeno::Bitmap& testBitmap() {
    static const ardeno::Bitmap bitmap = [] {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
        // Keeps bits 24 to 31 of the product as repeatable noise: i = 0 gives 0, i = 1 gives 158,
        // i = 2 gives 60. Alpha bytes are noise too.
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
        return ardeno::Bitmap::rgba(kWidth, kHeight, std::move(px));
    }();
    return bitmap;
}

void BM_EnginePassThroughWithReadback(benchmark::State& state) {
    const auto& bitmap = testBitmap();
    for (auto _ : state) {
        auto picture = std::make_shared<PrismelPicture>(bitmap);
        auto filter = std::make_shared<PrismelFilter>();
        picture->addTarget(filter);
        // Must come before processImage, since the request applies to the next frame rendered.
        filter->useNextFrameForImageCapture();
        picture->processImage();
        auto image = filter->imageFromCurrentFramebuffer();
        benchmark::DoNotOptimize(image.bitmap().data());
    }
    // The value is per iteration: 12.58 megapixels, so 100 ms an iteration reports about 126 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The same GL work written directly: upload, one draw through the same shader, read back.
void BM_BareGLFloor(benchmark::State& state) {
    const auto& bitmap = testBitmap();
    GLuint program = 0, texture = 0, outTexture = 0, fbo = 0;
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        auto compile = [](GLenum type, const char* src) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            return s;
        };
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, kPrismelVertexShaderString));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, kPrismelPassthroughFragmentShaderString));
        // Attribute bindings take effect only at link time, so both precede glLinkProgram; 0 and 1
        // match the glVertexAttribPointer calls below.
        glBindAttribLocation(program, 0, "position");
        glBindAttribLocation(program, 1, "inputTextureCoordinate");
        glLinkProgram(program);
        glGenTextures(1, &texture);
        glGenTextures(1, &outTexture);
        glBindTexture(GL_TEXTURE_2D, outTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The null pointer allocates storage without uploading; the draw later covers every pixel.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kWidth, kHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outTexture, 0);
    });
    static const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat coords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        dispatchSyncOnProcessingQueue([&] {
            glBindTexture(GL_TEXTURE_2D, texture);
            // The default minifying filter expects mipmaps, and only level 0 is uploaded, so
            // without this the texture would be incomplete. OpenGL ES 2 also needs clamping here
            // because 3072 is not a power of two.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.data());
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, kWidth, kHeight);
            glUseProgram(program);
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, texture);
            // The sampler takes the unit's index, 2, matching GL_TEXTURE2 above.
            glUniform1i(glGetUniformLocation(program, "inputImageTexture"), 2);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            // Reading into client memory waits for the draw to finish, so no glFinish is needed.
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Framebuffer and texture counts stay flat across many frames of a two-filter chain.
void BM_TwoFilterChainThousandFrames(benchmark::State& state) {
    auto picture = std::make_shared<PrismelPicture>(ardeno::Bitmap::rgba(640, 480));
    auto first = std::make_shared<PrismelFilter>();
    auto second = std::make_shared<PrismelFilter>();
    picture->addTarget(first);
    first->addTarget(second);
    std::int64_t framebuffersAfter = 0, texturesAfter = 0, framebuffersAt10 = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 1000; ++frame) {
            // Tries again until the frame is accepted, so 1,000 frames really are submitted.
            while (!picture->processImageWithCompletionHandler(nullptr)) {
            }
            if (frame == 9) {
                // An empty synchronous block returns only after the work queued before it, so the
                // count covers the tenth frame (index 9).
                dispatchSyncOnProcessingQueue([] {});
                framebuffersAt10 = PrismelFramebuffer::liveFramebufferObjects();
            }
        }
        dispatchSyncOnProcessingQueue([] {});
        framebuffersAfter = PrismelFramebuffer::liveFramebufferObjects();
        texturesAfter = PrismelFramebuffer::liveTextures();
    }
    // Equal counts at 10 and 1,000 frames mean framebuffers are being reused; a leak would make
    // the second larger.
    state.counters["framebuffers_after_10"] = static_cast<double>(framebuffersAt10);
    state.counters["framebuffers_after_1000"] = static_cast<double>(framebuffersAfter);
    state.counters["textures_after_1000"] = static_cast<double>(texturesAfter);
}

}  // namespace

// Wall time is used because the rendering runs through the processing queue, which the calling
// thread's CPU time could miss.
BENCHMARK(BM_EnginePassThroughWithReadback)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareGLFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// One iteration already holds 1,000 frames, so a reported 500 ms means 0.5 ms a frame.
BENCHMARK(BM_TwoFilterChainThousandFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
