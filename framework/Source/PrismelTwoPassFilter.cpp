/*
 * Draws an image through two programs in turn, with an intermediate framebuffer between them. The
 * constructor gets the second program after the base class has set up the first. During a draw,
 * outputFramebuffer_ holds the first pass's result and is given up at the end, while
 * secondOutputFramebuffer_ is what framebufferForOutput hands on. Uniform values are recorded per
 * program and replayed before that program draws.
 */
#include "PrismelTwoPassFilter.h"

#include <cstdio>

#include "PrismelContext.h"
#include "PrismelFramebufferCache.h"
#include "platform/Assert.h"

namespace prismel {

namespace {
constexpr const char* kSourceFile = "framework/Source/PrismelTwoPassFilter";
}

PrismelTwoPassFilter::PrismelTwoPassFilter(const std::string& firstStageVertexShaderString,
                                           const std::string& firstStageFragmentShaderString,
                                           const std::string& secondStageVertexShaderString,
                                           const std::string& secondStageFragmentShaderString)
    : PrismelFilter(firstStageVertexShaderString, firstStageFragmentShaderString) {
    // The lambda captures the constructor's arguments by reference, which relies on the dispatch
    // being synchronous.
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        secondFilterProgram_ = cachedProgram(
            secondStageVertexShaderString, secondStageFragmentShaderString,
            [this](GLProgram* program) {
                // The member is set here as well because initializeSecondaryAttributes reads it,
                // and this callback runs before cachedProgram has returned. During construction
                // that virtual call resolves to this class's version, not to an override in a
                // derived class.
                secondFilterProgram_ = program;
                initializeSecondaryAttributes();
            },
            kSourceFile);
        bindSecondProgramLocations();
    });
}

PrismelTwoPassFilter::PrismelTwoPassFilter(const std::string& firstStageFragmentShaderString,
                                           const std::string& secondStageFragmentShaderString)
    : PrismelTwoPassFilter(kPrismelVertexShaderString, firstStageFragmentShaderString,
                           kPrismelVertexShaderString, secondStageFragmentShaderString) {}

// A program already initialized is returned as it is, without running the callback or linking
// again. Filters using the same shader pair can therefore share one program object, including its
// uniform values, which is why values are replayed for each draw.
GLProgram* PrismelTwoPassFilter::cachedProgram(const std::string& vertexShaderString,
                                               const std::string& fragmentShaderString,
                                               const std::function<void(GLProgram*)>& initializeAttributesOf,
                                               const char* sourceFile) {
    GLProgram* program = PrismelContext::sharedImageProcessingContext()->programForVertexShaderString(
        vertexShaderString, fragmentShaderString);
    if (!program->initialized()) {
        // Attributes have to be added before the link, since OpenGL applies attribute bindings
        // when a program is linked.
        initializeAttributesOf(program);
        if (!program->link()) {
            std::fprintf(stderr, "Program link log: %s\n", program->programLog().c_str());
            std::fprintf(stderr, "Fragment shader compile log: %s\n", program->fragmentShaderLog().c_str());
            std::fprintf(stderr, "Vertex shader compile log: %s\n", program->vertexShaderLog().c_str());
            ardeno::fail(sourceFile, "Filter shader link failed");
        }
    }
    return program;
}

void PrismelTwoPassFilter::bindSecondProgramLocations() {
    secondFilterPositionAttribute_ = static_cast<GLint>(secondFilterProgram_->attributeIndex("position"));
    secondFilterTextureCoordinateAttribute_ =
        static_cast<GLint>(secondFilterProgram_->attributeIndex("inputTextureCoordinate"));
    secondFilterInputTextureUniform_ = secondFilterProgram_->uniformIndex("inputImageTexture");
    secondFilterInputTextureUniform2_ = secondFilterProgram_->uniformIndex("inputImageTexture2");
    PrismelContext::setActiveShaderProgram(secondFilterProgram_);
    glEnableVertexAttribArray(static_cast<GLuint>(secondFilterPositionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(secondFilterTextureCoordinateAttribute_));
}

void PrismelTwoPassFilter::initializeSecondaryAttributes() {
    secondFilterProgram_->addAttribute("position");
    secondFilterProgram_->addAttribute("inputTextureCoordinate");
}

// The input's locks are given back as soon as the first pass has read it, before the second
// framebuffer is fetched. If rendering is prevented or an input is missing, the inputs are
// released and neither pass runs.
void PrismelTwoPassFilter::renderToTextureWithVertices(const GLfloat* vertices,
                                                       const GLfloat* textureCoordinates) {
    if (preventRendering_ || !hasInputsForFrame()) {
        releaseInputs();
        return;
    }

    // First pass: the input, rotated, into an intermediate framebuffer of the output size.
    beginRenderPass(false, firstPassTextureOptions_.value_or(outputTextureOptions_));  // no capture lock
    bindInput(firstInputFramebuffer_, GL_TEXTURE2, filterInputTextureUniform_);
    drawStrip(vertices, textureCoordinates);
    releaseInputs();

    // Second pass: the intermediate result, upright (the first pass already rotated it).
    secondOutputFramebuffer_ = PrismelContext::sharedFramebufferCache().fetchFramebufferForSize(
        sizeOfFBO(), outputTextureOptions_, false);
    secondOutputFramebuffer_->activateFramebuffer();
    // The program must be current before setUniformsForProgramAtIndex(1), because glUniform calls
    // act on the current program.
    PrismelContext::setActiveShaderProgram(secondFilterProgram_);
    // A capture reads the final result, so the extra lock goes on this framebuffer and not on the
    // intermediate one.
    if (usingNextFrameForImageCapture_) secondOutputFramebuffer_->lock();
    setUniformsForProgramAtIndex(1);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->texture());
    glVertexAttribPointer(static_cast<GLuint>(secondFilterTextureCoordinateAttribute_), 2, GL_FLOAT, GL_FALSE,
                          0, textureCoordinatesForRotation(noRotation));
    // The sampler takes the unit's number, so 3 here has to match GL_TEXTURE3 above.
    glUniform1i(secondFilterInputTextureUniform_, 3);
    glVertexAttribPointer(static_cast<GLuint>(secondFilterPositionAttribute_), 2, GL_FLOAT, GL_FALSE, 0,
                          vertices);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // The intermediate goes back to the pool within this pass.
    outputFramebuffer_->unlock();
    outputFramebuffer_.reset();
    // Signalled after the second draw has been issued, so a waiting capture does not pick up the
    // first pass's result.
    if (usingNextFrameForImageCapture_) imageCaptureSemaphore_.release();
}

// Blocks are keyed by uniform location, so setting the same uniform twice keeps just the latest
// value. The two maps are separate because a location such as 0 can mean different uniforms in the
// two programs. The block also runs at once, so it must not be empty.
void PrismelTwoPassFilter::setAndExecuteUniformStateCallbackAtIndex(GLint uniform, GLProgram* shaderProgram,
                                                                    std::function<void()> uniformStateBlock) {
    auto& blocks = shaderProgram == filterProgram_ ? uniformStateRestorationBlocks_
                                                   : secondProgramUniformStateRestorationBlocks_;
    auto& slot = blocks[uniform];
    slot = std::move(uniformStateBlock);
    slot();
}

// Index 0 replays the first program's values and any other index the second's. The matching
// program has to be current.
void PrismelTwoPassFilter::setUniformsForProgramAtIndex(GLuint programIndex) {
    auto& blocks =
        programIndex == 0 ? uniformStateRestorationBlocks_ : secondProgramUniformStateRestorationBlocks_;
    for (auto& [location, block] : blocks) block();
}

}  // namespace prismel
