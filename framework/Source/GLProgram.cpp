/*
 * Builds an OpenGL ES program from two source strings: the constructor compiles and attaches both
 * shaders, attribute names are tied to fixed locations, and linking makes the result usable for
 * drawing. Order matters, because a location bound after linking takes effect only at the next
 * link: add the attributes, then link, then look up uniforms and use the program. The calls act on
 * the GL context current on the calling thread, so one has to be current from construction through
 * destruction.
 */
#include "GLProgram.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Resources.h"

namespace prismel {

GLProgram::GLProgram(const std::string& vertexShaderString, const std::string& fragmentShaderString) {
    program_ = glCreateProgram();
    if (!compileShader(&vertShader_, GL_VERTEX_SHADER, &vertexShaderString))
        std::fprintf(stderr, "Failed to compile vertex shader\n");
    if (!compileShader(&fragShader_, GL_FRAGMENT_SHADER, &fragmentShaderString))
        std::fprintf(stderr, "Failed to compile fragment shader\n");
    glAttachShader(program_, vertShader_);
    glAttachShader(program_, fragShader_);
}

GLProgram::~GLProgram() {
    if (vertShader_) glDeleteShader(vertShader_);
    if (fragShader_) glDeleteShader(fragShader_);
    if (program_) glDeleteProgram(program_);
}

std::string GLProgram::shaderResource(const std::string& name, const std::string& type) {
    auto path = ardeno::resourcePath(name, type);
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stores the new handle through the pointer before compiling, so a shader that fails still has a
// handle the destructor can delete. The pointer also selects the log: the address of vertShader_
// picks the vertex log, any other address the fragment log.
bool GLProgram::compileShader(GLuint* shader, GLenum type, const std::string* shaderString) {
    if (!shaderString) {
        std::fprintf(stderr, "Failed to load vertex shader\n");
        return false;
    }
    *shader = glCreateShader(type);
    const GLchar* source = shaderString->c_str();
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 1) return true;
    GLint logLength = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        // GL counts the terminating zero in the reported length but not in the length it writes
        // back: a 20-character log reports 21, logLength then becomes 20, and the resize drops the
        // extra zero.
        std::string log(static_cast<std::size_t>(logLength), '\0');
        glGetShaderInfoLog(*shader, logLength, &logLength, log.data());
        log.resize(static_cast<std::size_t>(std::max(logLength, 0)));
        (shader == &vertShader_ ? vertexShaderLog_ : fragmentShaderLog_) = log;
    }
    return false;
}

// The position in the list is the location: the first name gets 0, the second 1. A repeated name
// is ignored and keeps its location.
void GLProgram::addAttribute(const std::string& attributeName) {
    if (std::find(attributes_.begin(), attributes_.end(), attributeName) != attributes_.end()) return;
    attributes_.push_back(attributeName);
    glBindAttribLocation(program_, static_cast<GLuint>(attributes_.size() - 1), attributeName.c_str());
}

// Gives the location bound by addAttribute; for a name not in the list the result is the list's
// size, so with two names known it is 2.
GLuint GLProgram::attributeIndex(const std::string& attributeName) const {
    return static_cast<GLuint>(std::find(attributes_.begin(), attributes_.end(), attributeName) - attributes_.begin());
}

GLint GLProgram::uniformIndex(const std::string& uniformName) const {
    return glGetUniformLocation(program_, uniformName.c_str());
}

bool GLProgram::link() {
    glLinkProgram(program_);
    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == 0) return false;
    // The linked program no longer needs its shader objects. They are still attached, so GL only
    // marks them for deletion and frees them with the program; zeroed handles keep the destructor
    // from deleting them again. After a failed link they stay for the destructor.
    if (vertShader_) {
        glDeleteShader(vertShader_);
        vertShader_ = 0;
    }
    if (fragShader_) {
        glDeleteShader(fragShader_);
        fragShader_ = 0;
    }
    initialized_ = true;
    return true;
}

void GLProgram::use() { glUseProgram(program_); }

// Validation judges the program against the GL state of this moment, so it tells most just before
// a draw call. An earlier programLog_ stays when GL has no text to give.
void GLProgram::validate() {
    glValidateProgram(program_);
    GLint logLength = 0;
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength >= 1) {
        std::string log(static_cast<std::size_t>(logLength), '\0');
        glGetProgramInfoLog(program_, logLength, &logLength, log.data());
        log.resize(static_cast<std::size_t>(std::max(logLength, 0)));
        programLog_ = log;
    }
}

}  // namespace prismel
