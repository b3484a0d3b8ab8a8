// The engine's shaders, kept as files in framework/Shaders and compiled into the library by the
// build (framework/EmbedShaders.cmake), looked up by file name: an edit to a shader rebuilds it,
// and no shader text lives in a C++ string.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace prismel {

// The text of the shader file `fileName` ("PrismelBrightnessFilter.frag"), its `#include` lines
// already replaced by the files they name. A name the build did not compile in stops the engine.
const char* shaderSource(std::string_view fileName);

// A shader whose parts are worked out in code (tap counts, weights, sample offsets): the file's
// text with every hole `@NAME@` filled with its text. A hole the file lacks, or one left unfilled,
// stops the engine.
std::string shaderSource(std::string_view fileName,
                         std::initializer_list<std::pair<std::string_view, std::string>> holes);

// One compiled-in file, as the build writes them.
struct PrismelShaderFile {
    const char* name;
    const char* text;
};
extern const PrismelShaderFile kPrismelShaderFiles[];
extern const std::size_t kPrismelShaderFileCount;

}  // namespace prismel
