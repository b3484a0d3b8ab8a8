/*
 * Finds shader texts in the compiled-in table and fills their named holes, stopping the engine on
 * any mismatch.
 */
#include "PrismelShaderSource.h"

#include "platform/Assert.h"

namespace prismel {

namespace {
constexpr const char* kSourceFile = "framework/Source/PrismelShaderSource";
}

const char* shaderSource(std::string_view fileName) {
    for (std::size_t i = 0; i < kPrismelShaderFileCount; ++i)
        if (fileName == kPrismelShaderFiles[i].name) return kPrismelShaderFiles[i].text;
    ardeno::fail(kSourceFile, "No shader file named " + std::string(fileName));
}

std::string shaderSource(std::string_view fileName,
                         std::initializer_list<std::pair<std::string_view, std::string>> holes) {
    std::string text = shaderSource(fileName);
    for (const auto& [name, filling] : holes) {
        const std::string hole = "@" + std::string(name) + "@";
        std::size_t at = text.find(hole);
        if (at == std::string::npos)
            ardeno::fail(kSourceFile, std::string(fileName) + " has no hole " + hole);
        // The search resumes after the inserted text, so a filling is not searched for its own
        // hole. With N as "12", "@N@+@N@" becomes "12+@N@", and the search goes on from position
        // 2.
        for (; at != std::string::npos; at = text.find(hole, at + filling.size()))
            text.replace(at, hole.size(), filling);
    }
    // Any '@' still present counts as an unfilled hole, so neither shader nor fillings may use
    // that character otherwise.
    if (const std::size_t at = text.find('@'); at != std::string::npos)
        ardeno::fail(kSourceFile,
                     std::string(fileName) + " has a hole left unfilled at " + std::to_string(at));
    return text;
}

}  // namespace prismel
