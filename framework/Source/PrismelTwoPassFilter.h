// A filter that draws twice: the second program reads the first pass's result. The first pass
// applies the input rotation; the second draws upright into the framebuffer handed on.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "PrismelFilter.h"

namespace prismel {

class PrismelTwoPassFilter : public PrismelFilter {
public:
    PrismelTwoPassFilter(const std::string& firstStageVertexShaderString,
                         const std::string& firstStageFragmentShaderString,
                         const std::string& secondStageVertexShaderString,
                         const std::string& secondStageFragmentShaderString);
    PrismelTwoPassFilter(const std::string& firstStageFragmentShaderString,
                         const std::string& secondStageFragmentShaderString);

    virtual void initializeSecondaryAttributes();

    PrismelFramebufferPtr framebufferForOutput() override { return secondOutputFramebuffer_; }
    void removeOutputFramebuffer() override { secondOutputFramebuffer_.reset(); }
    void renderToTextureWithVertices(const GLfloat* vertices, const GLfloat* textureCoordinates) override;

    // Values sent for filterProgram are restored before the first pass, all others before the second.
    void setAndExecuteUniformStateCallbackAtIndex(GLint uniform, GLProgram* shaderProgram,
                                                  std::function<void()> uniformStateBlock) override;
    void setUniformsForProgramAtIndex(GLuint programIndex) override;

    GLProgram* secondFilterProgram() const { return secondFilterProgram_; }

    // The first pass's result in a texture format of its own, by default the output's.
    void setFirstPassTextureOptions(const GPUTextureOptions& options) { firstPassTextureOptions_ = options; }

protected:
    // The program for the pair from the context's cache, attributes bound and linked when it is new.
    // A pair that does not link logs the three logs and stops. Call on the processing queue.
    static GLProgram* cachedProgram(const std::string& vertexShaderString,
                                    const std::string& fragmentShaderString,
                                    const std::function<void(GLProgram*)>& initializeAttributesOf,
                                    const char* sourceFile);
    // Looks up the second program's locations and enables its attribute arrays.
    void bindSecondProgramLocations();

    PrismelFramebufferPtr secondOutputFramebuffer_;
    GLProgram* secondFilterProgram_ = nullptr;
    GLint secondFilterPositionAttribute_ = 0;
    GLint secondFilterTextureCoordinateAttribute_ = 0;
    GLint secondFilterInputTextureUniform_ = 0;
    GLint secondFilterInputTextureUniform2_ = 0;
    std::map<GLint, std::function<void()>> secondProgramUniformStateRestorationBlocks_;
    std::optional<GPUTextureOptions> firstPassTextureOptions_;
};

}  // namespace prismel
