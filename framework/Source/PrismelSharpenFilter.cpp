/*
 * Sharpens with a five-sample cross whose offsets and weights are worked out in the vertex shader
 * and whose sum is formed in the fragment shader. The constructor finds the uniform locations,
 * setSharpness sends the strength, and setupFilterForSize turns the frame size into the distance
 * of one texel. That distance is kept in members, because it is sent a second time whenever the
 * uniforms are set for a draw.
 */
#include "PrismelSharpenFilter.h"

#include "PrismelContext.h"

namespace prismel {

namespace {
// The weights add up to 1 at any sharpness, so flat areas keep their colour: at 0.5 the centre
// counts 1 + 4 x 0.5 = 3 and the four neighbours take away 4 x 0.5 = 2.
const char* const kSharpenVertexShaderString =
    "attribute vec4 position; attribute vec4 inputTextureCoordinate; "
    "uniform float imageWidthFactor; uniform float imageHeightFactor; uniform float sharpness; "
    "varying vec2 textureCoordinate; varying vec2 leftTextureCoordinate; varying vec2 "
    "rightTextureCoordinate; "
    "varying vec2 topTextureCoordinate; varying vec2 bottomTextureCoordinate; "
    "varying float centerMultiplier; varying float edgeMultiplier; "
    "void main() { gl_Position = position; "
    "vec2 widthStep = vec2(imageWidthFactor, 0.0); vec2 heightStep = vec2(0.0, imageHeightFactor); "
    "textureCoordinate = inputTextureCoordinate.xy; "
    "leftTextureCoordinate = inputTextureCoordinate.xy - widthStep; "
    "rightTextureCoordinate = inputTextureCoordinate.xy + widthStep; "
    "topTextureCoordinate = inputTextureCoordinate.xy + heightStep; "
    "bottomTextureCoordinate = inputTextureCoordinate.xy - heightStep; "
    "centerMultiplier = 1.0 + 4.0 * sharpness; edgeMultiplier = sharpness; }";

// With sharpness 0.5, a centre of 0.6 among neighbours of 0.5 becomes 0.6 x 3 - 2.0 x 0.5 = 0.8,
// so its lead over them grows from 0.1 to 0.3.
const char* const kSharpenFragmentShaderString =
    "varying highp vec2 textureCoordinate; varying highp vec2 leftTextureCoordinate; "
    "varying highp vec2 rightTextureCoordinate; varying highp vec2 topTextureCoordinate; "
    "varying highp vec2 bottomTextureCoordinate; varying highp float centerMultiplier; "
    "varying highp float edgeMultiplier; uniform sampler2D inputImageTexture; "
    "void main() { mediump vec3 textureColor = texture2D(inputImageTexture, textureCoordinate).rgb; "
    "mediump vec3 leftTextureColor = texture2D(inputImageTexture, leftTextureCoordinate).rgb; "
    "mediump vec3 rightTextureColor = texture2D(inputImageTexture, rightTextureCoordinate).rgb; "
    "mediump vec3 topTextureColor = texture2D(inputImageTexture, topTextureCoordinate).rgb; "
    "mediump vec4 bottomTextureColor = texture2D(inputImageTexture, bottomTextureCoordinate); "
    "gl_FragColor = vec4(textureColor * centerMultiplier - (leftTextureColor + rightTextureColor + "
    "topTextureColor + bottomTextureColor.rgb) * edgeMultiplier, bottomTextureColor.a); }";
}  // namespace

PrismelSharpenFilter::PrismelSharpenFilter()
    : PrismelFilter(kSharpenVertexShaderString, kSharpenFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        sharpnessUniform_ = filterProgram_->uniformIndex("sharpness");
        imageWidthFactorUniform_ = filterProgram_->uniformIndex("imageWidthFactor");
        imageHeightFactorUniform_ = filterProgram_->uniformIndex("imageHeightFactor");
    });
    // Comes after the lookups, as the value is sent to the location found there.
    setSharpness(0.0);
}

void PrismelSharpenFilter::setSharpness(double newValue) {
    sharpness_ = newValue;
    setFloat(static_cast<GLfloat>(sharpness_), sharpnessUniform_, filterProgram_);
}

void PrismelSharpenFilter::setupFilterForSize(Size filterFrameSize) {
    dispatchSyncOnProcessingQueue([&] {
        // glUniform1f writes to the program in use, so this one has to be made active first.
        PrismelContext::setActiveShaderProgram(filterProgram_);
        // The steps are taken in the unrotated input, whose sides are swapped when turned sideways.
        if (rotationSwapsWidthAndHeight(inputRotation_)) {
            // A frame of 200 x 100 turned sideways comes from an input 100 wide and 200 high, so
            // the width step is 1/100 and the height step 1/200.
            imageWidthFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.height);
            imageHeightFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.width);
        } else {
            imageWidthFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.width);
            imageHeightFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.height);
        }
        glUniform1f(imageWidthFactorUniform_, imageWidthFactor_);
        glUniform1f(imageHeightFactorUniform_, imageHeightFactor_);
    });
}

// Sharpen filters share one program: each re-sends its own size factors before it draws, so two
// of them at different sizes do not step by each other's texels.
void PrismelSharpenFilter::setUniformsForProgramAtIndex(GLuint programIndex) {
    // The base class sends its own uniforms first. The two calls after it write to whichever
    // program is current, so filterProgram_ must be in use by then.
    PrismelFilter::setUniformsForProgramAtIndex(programIndex);
    glUniform1f(imageWidthFactorUniform_, imageWidthFactor_);
    glUniform1f(imageHeightFactorUniform_, imageHeightFactor_);
}

}  // namespace prismel
