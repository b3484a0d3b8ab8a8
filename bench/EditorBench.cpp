// The editor's interactive costs on the 736-point phone profile with a 4000 x 3000 photo: a
// strength change (slider release to presented frame), drawing the ten film-strip thumbnails, and
// opening the photo (pickedPhoto); each beside the bare GL work of the same passes at the same
// sizes (the same compiled shaders drawn directly, plus the same uploads and readbacks).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <vector>

#include "BenchPhoto.h"
#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelLookupFilter.h"
#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"

using namespace ardeno;
using prismel::dispatchSyncOnProcessingQueue;

namespace {

constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

// The whole bitmap is computed again on each call, at 4000 x 3000 x 4 = 48,000,000 bytes, so keep
// calls out of timed loops. Here only the Editor constructor calls it.
Image benchPhoto() { return Image(benchBitmap(kPhotoWidth, kPhotoHeight)); }

// The editor, opened on the photo with "TLVN_03.jpg" chosen.
struct Editor {
    // Members are destroyed in reverse order of declaration: the editor first, then the app, the
    // defaults and last the loop. Keep this order, because each of the later ones is built on
    // something declared before it.
    RunLoop loop;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "ardeno-editor-bench";
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<ViewController> editor;
    Editor() {
        // The queue has to be in place before the app and the editor exist, since workers post
        // their results to it.
        MainQueue::install(&loop);
        std::filesystem::create_directories(dir / "Documents");
        defaults = std::make_unique<UserDefaults>(dir);
        app = std::make_unique<AppDelegate>(*defaults, dir / "Documents");
        editor = std::make_unique<ViewController>(*app, DeviceProfile::parse("phone-736@3").value());
        // The presenter drops the bitmap, so the timings include no cost of showing it in a
        // window.
        editor->previewView()->setPresenter([](const Bitmap&) {});
        editor->viewDidLoad();
        // pickedPhoto takes no image of its own; it opens the one handed over here, so this call
        // must come first. Only then is a film chosen.
        editor->setFrameImageResize(benchPhoto());
        editor->pickedPhoto();
        editor->didSelectRowAtIndexPath(editor->filterTableFilter, 2);
    }
    // Built on first use and then shared by all the benchmarks. They call this before their timed
    // loops, so the set-up is not measured, and it isn't repeated when the library runs a
    // benchmark function again with more iterations. Changes to the editor carry over from one
    // benchmark to the next.
    static Editor& shared() {
        static Editor e;
        return e;
    }
};

// The same GL work written directly: textures, framebuffers, one draw per pass, readbacks.
struct BareGL {
    GLuint program(const prismel::PrismelFilter& f) { return f.filterProgram()->program(); }

    GLuint upload(const Bitmap& b) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // The default minifying filter expects mipmaps. With only level 0 uploaded, the texture
        // would be incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Rows of four-byte pixels always meet GL's default unpack alignment of 4, so any width
        // uploads without padding.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, b.width(), b.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     b.data());
        textures.push_back(t);
        return t;
    }
    // Draws `prog` from the inputs into a new w x h target; returns its texture.
    GLuint pass(GLuint prog, std::vector<GLuint> inputs, int w, int h) {
        GLuint t = 0, fbo = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The null pointer only reserves storage; the draw below fills it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        // The viewport is GL state that outlives a pass. Without this call, a draw into a target
        // of another size would keep the previous pass's area and miss part of the target or be
        // cut off.
        glViewport(0, 0, w, h);
        glUseProgram(prog);
        static const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        static const GLfloat coords[] = {0, 0, 1, 0, 0, 1, 1, 1};
        // There are two names, so a pass takes at most two inputs; a third would read past the end
        // of this array.
        const char* samplers[] = {"inputImageTexture", "inputImageTexture2"};
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Input 0 goes to texture unit 2 and input 1 to unit 3, and the sampler uniform must
            // be given the same number. glUniform1i writes to the program in use, so glUseProgram
            // has to come first.
            glActiveTexture(GL_TEXTURE2 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, inputs[i]);
            glUniform1i(glGetUniformLocation(prog, samplers[i]), 2 + static_cast<GLint>(i));
        }
        // Attribute 0 gets the corner positions; 1 and 2 both get the same texture coordinates,
        // one set for each possible input. The pointers refer to client memory, which GL reads
        // during the draw, so no array buffer may be bound.
        for (GLuint a = 0; a < 3; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, 2, GL_FLOAT, GL_FALSE, 0, a == 0 ? vertices : coords);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The result is often the input of a later pass, so nothing is deleted here; release()
        // does that.
        textures.push_back(t);
        framebuffers.push_back(fbo);
        return t;
    }
    // Reads the framebuffer that the last pass left bound, so call it before the next pass and
    // with that pass's size. glReadPixels waits for the drawing to finish, which brings the GPU's
    // work into the measured time.
    void readback(int w, int h) {
        pixels.resize(static_cast<std::size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // There is no destructor to do this: each block must call it before its BareGL goes, on the
    // thread that has the GL context, or every iteration leaves its textures and framebuffers
    // behind.
    void release() {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
        textures.clear();
        framebuffers.clear();
    }
    std::vector<GLuint> textures, framebuffers;
    std::vector<std::uint8_t> pixels;
};

struct Programs {
    GLuint passThrough, exposure, lookup, alphaBlend;
    Bitmap identity, film;
    // Callers fetch this before their timed loops, so compiling shaders and decoding the two
    // tables are not measured.
    static const Programs& shared() {
        static const Programs p = [] {
            Programs q;
            prismel::PrismelFilter plain;
            prismel::PrismelExposureFilter exposure;
            prismel::PrismelLookupFilter lookup;
            q.passThrough = plain.filterProgram()->program();
            q.exposure = exposure.filterProgram()->program();
            q.lookup = lookup.filterProgram()->program();
            q.alphaBlend = q.lookup;  // one two-input draw of table size stands for the blend
            q.identity = decodeImageFile(resourcePath("LKUP.png").value()).value().bitmap();
            q.film = decodeImageFile(resourcePath("TLVN_03.jpg").value()).value().bitmap();
            return q;
        }();
        return p;
    }
};

// A film group at a strength between 0 and 10: two table uploads, one blend, its readback, the
// blended table's upload.
void bareFilmGroup(BareGL& gl, const Programs& p) {
    // Each call adds four textures (three uploads and the blend's target) and one framebuffer,
    // which stay until the caller's release().
    const GLuint base = gl.upload(p.identity), film = gl.upload(p.film);
    gl.pass(p.alphaBlend, {base, film}, 256, 256);
    gl.readback(256, 256);
    // The identity table is uploaded in place of the pixels just read back.
    gl.upload(p.identity);
}

void BM_StrengthChange(benchmark::State& state) {
    Editor& e = Editor::shared();
    int strength = 3;
    for (auto _ : state) {
        e.editor->sliderValueChanged(strength);
        e.editor->sliderTouchUp();
        // The refresh draws on the processing queue: until the frame of the release is presented.
        e.editor->finishPendingPreview();
        // Alternating 3 and 7 makes every release a real change of strength, and both lie between
        // 0 and 10, the case that bareFilmGroup reproduces.
        strength = strength == 3 ? 7 : 3;
    }
}

void BM_StrengthChangeBareGL(benchmark::State& state) {
    Editor& e = Editor::shared();
    // The images and sizes are fetched before the loop, so the editor's accessors add nothing to
    // the bare figure.
    const Bitmap preview = e.editor->frameImagePreview().bitmap();
    const int pw = preview.width(), ph = preview.height();
    const auto view = e.editor->previewView()->sizeInPixels();
    const Programs& p = Programs::shared();
    for (auto _ : state) {
        dispatchSyncOnProcessingQueue([&] {
            BareGL gl;
            bareFilmGroup(gl, p);  // the preview's film group
            const GLuint photo = gl.upload(preview);
            const GLuint exposed = gl.pass(p.exposure, {photo}, pw, ph);
            // The identity table stands in for the blended one here too.
            const GLuint table = gl.upload(p.identity);
            const GLuint filmed = gl.pass(p.lookup, {exposed, table}, pw, ph);
            gl.pass(p.passThrough, {filmed}, static_cast<int>(view.width), static_cast<int>(view.height));
            gl.readback(static_cast<int>(view.width), static_cast<int>(view.height));  // presenting
            bareFilmGroup(gl, p);  // stabilizePrismel's group
            gl.upload(e.editor->frameImageThumbnail().bitmap());
            gl.release();
        });
    }
}

void BM_FilmStripThumbnails(benchmark::State& state) {
    Editor& e = Editor::shared();
    for (auto _ : state) e.editor->reloadFilmStrip();
}

void BM_FilmStripThumbnailsBareGL(benchmark::State& state) {
    Editor& e = Editor::shared();
    const Bitmap thumbnail = e.editor->frameImageThumbnail().bitmap();
    const auto cell = e.editor->filterCellForRow(0).thumbnailView->sizeInPixels();
    const int cw = static_cast<int>(cell.width), ch = static_cast<int>(cell.height);
    const Programs& p = Programs::shared();
    for (auto _ : state) {
        dispatchSyncOnProcessingQueue([&] {
            BareGL gl;
            // Each row costs two uploads, three passes and two readbacks. Over ten rows that is 50
            // textures and 30 framebuffers, all held until the release after the loop. The first
            // cell's size and a single film table serve for every row.
            for (int i = 0; i < 10; ++i) {
                const GLuint table = gl.upload(p.film);
                const GLuint photo = gl.upload(thumbnail);
                const GLuint exposed = gl.pass(p.exposure, {photo}, thumbnail.width(), thumbnail.height());
                const GLuint filmed = gl.pass(p.lookup, {exposed, table}, cw, ch);
                gl.readback(cw, ch);
                gl.pass(p.passThrough, {filmed}, cw, ch);
                gl.readback(cw, ch);
            }
            gl.release();
        });
    }
}

void BM_PickedPhoto(benchmark::State& state) {
    Editor& e = Editor::shared();
    for (auto _ : state) e.editor->pickedPhoto();
}

void BM_PickedPhotoBareGL(benchmark::State& state) {
    Editor& e = Editor::shared();
    const Bitmap working = e.editor->frameImageResize().bitmap();
    const Bitmap preview = e.editor->frameImagePreview().bitmap();
    const Bitmap thumbnail = e.editor->frameImageThumbnail().bitmap();
    const auto view = e.editor->previewView()->sizeInPixels();
    const int vw = static_cast<int>(view.width), vh = static_cast<int>(view.height);
    const Programs& p = Programs::shared();
    for (auto _ : state) {
        // The same JPEG round trip of the working image, then the GL passes.
        auto jpeg = encodeJPEG(Image(working), JPEGOptions{70});
        auto decoded = decodeImage(*jpeg);
        benchmark::DoNotOptimize(decoded->bitmap().data());
        dispatchSyncOnProcessingQueue([&] {
            BareGL gl;
            const GLuint full = gl.upload(decoded->bitmap());
            gl.pass(p.passThrough, {full}, preview.width(), preview.height());
            gl.readback(preview.width(), preview.height());
            // The editor's own preview is uploaded, not the pixels just read back; both have the
            // same size.
            const GLuint small = gl.upload(preview);
            gl.pass(p.passThrough, {small}, thumbnail.width(), thumbnail.height());
            gl.readback(thumbnail.width(), thumbnail.height());
            // This counter hides the outer `view`, which is why its size was copied to vw and vh
            // beforehand.
            for (int view = 0; view < 2; ++view) {  // the preview and the original view
                const GLuint photo = gl.upload(preview);
                const GLuint exposed = gl.pass(p.exposure, {photo}, preview.width(), preview.height());
                const GLuint plain = gl.pass(p.passThrough, {exposed}, preview.width(), preview.height());
                gl.pass(p.passThrough, {plain}, vw, vh);
                gl.readback(vw, vh);
            }
            gl.release();
        });
    }
}

}  // namespace

// Real time is needed because the drawing runs on the processing queue, and the CPU time of the
// benchmark's own thread could miss it. Each editor benchmark is registered next to its bare
// counterpart with the same minimum time, so the pairs can be compared.
BENCHMARK(BM_StrengthChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_StrengthChangeBareGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FilmStripThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FilmStripThumbnailsBareGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PickedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_PickedPhotoBareGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

BENCHMARK_MAIN();
