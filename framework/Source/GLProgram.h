// A compiled vertex-plus-fragment shader program with its attribute bindings and logs.
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace prismel {

// Owns the GL handles it creates, which is why copying is deleted: two owners would delete the
// same program.
class GLProgram {
public:
    GLProgram(const std::string& vertexShaderString, const std::string& fragmentShaderString);
    ~GLProgram();
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    void addAttribute(const std::string& attributeName);
    GLuint attributeIndex(const std::string& attributeName) const;
    // Gives -1 when the linked program has no active uniform of that name, which includes one the
    // shader compiler dropped as unused.
    GLint uniformIndex(const std::string& uniformName) const;
    bool link();
    void use();
    void validate();

    bool initialized() const { return initialized_; }
    GLuint program() const { return program_; }
    const std::string& vertexShaderLog() const { return vertexShaderLog_; }
    const std::string& fragmentShaderLog() const { return fragmentShaderLog_; }
    const std::string& programLog() const { return programLog_; }
    const std::vector<std::string>& attributes() const { return attributes_; }

    // The UTF-8 text of the resource "name" of the given type ("fsh", "vsh"); empty when missing.
    static std::string shaderResource(const std::string& name, const std::string& type);

private:
    // A false result does not stop the constructor, so a bad shader finally shows when link()
    // returns false.
    bool compileShader(GLuint* shader, GLenum type, const std::string* shaderString);

    // The index of a name is its GL location, so entries must not be reordered or removed once
    // bound.
    std::vector<std::string> attributes_;
    std::vector<std::string> uniforms_;
    GLuint program_ = 0;
    GLuint vertShader_ = 0;
    GLuint fragShader_ = 0;
    // Set by the first successful link and not cleared afterwards.
    bool initialized_ = false;
    std::string vertexShaderLog_;
    std::string fragmentShaderLog_;
    std::string programLog_;
};

}  // namespace prismel
