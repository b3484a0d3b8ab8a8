# Turns the shader files in SHADER_DIR into one C++ source, OUTPUT, holding each file's text as a
# constant the engine looks up by file name (prismel::shaderSource), and a header, HEADER, naming
# each constant (PrismelFilter.vert: prismel::shaders::kPrismelFilterVert) for the few globals that
# must be set before any code runs. A line `#include "name"` is replaced by that file's text here,
# at build time: GLSL ES 1.00 has no include of its own, and pieces such as the overlay blend's
# function are shared by several shaders.
#   cmake -DSHADER_DIR=... -DOUTPUT=... -DHEADER=... -P EmbedShaders.cmake

function(resolve_includes text_var depth)
  set(text "${${text_var}}")
  string(REGEX MATCHALL "#include \"[A-Za-z0-9_.]+\"\n" directives "${text}")
  foreach(directive IN LISTS directives)
    string(REGEX REPLACE "#include \"([^\"]+)\"\n" "\\1" name "${directive}")
    if(NOT EXISTS "${SHADER_DIR}/${name}")
      message(FATAL_ERROR "${name}, included by a shader, is not in ${SHADER_DIR}")
    endif()
    if(depth GREATER 8)
      message(FATAL_ERROR "Shader includes nest too deeply at ${name}")
    endif()
    file(READ "${SHADER_DIR}/${name}" included)
    math(EXPR deeper "${depth} + 1")
    resolve_includes(included ${deeper})
    string(REPLACE "${directive}" "${included}" text "${text}")
  endforeach()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB shaders RELATIVE "${SHADER_DIR}" "${SHADER_DIR}/*.vert" "${SHADER_DIR}/*.frag" "${SHADER_DIR}/*.glsl")
set(constants "")
set(declarations "")
set(entries "")
foreach(name IN LISTS shaders)
  file(READ "${SHADER_DIR}/${name}" text)
  resolve_includes(text 0)
  if(text MATCHES "\\)glsl\"")
    message(FATAL_ERROR "${name} holds the raw string's closing delimiter")
  endif()
  string(REGEX MATCH "^([A-Za-z0-9_]+)\\.([a-z])([a-z]*)$" parts "${name}")
  if(NOT parts)
    message(FATAL_ERROR "${name}: a shader's name is letters and digits and one extension")
  endif()
  string(TOUPPER "${CMAKE_MATCH_2}" initial)
  set(constant "k${CMAKE_MATCH_1}${initial}${CMAKE_MATCH_3}")
  string(APPEND constants "extern const char ${constant}[] = R\"glsl(${text})glsl\";\n")
  string(APPEND declarations "extern const char ${constant}[];\n")
  string(APPEND entries "    {\"${name}\", shaders::${constant}},\n")
endforeach()
list(LENGTH shaders count)

set(source "// Generated from framework/Shaders by framework/EmbedShaders.cmake: edit the shader files.
#include \"PrismelShaderSource.h\"
#include \"PrismelShaders.h\"

namespace prismel {

namespace shaders {
${constants}}  // namespace shaders

const PrismelShaderFile kPrismelShaderFiles[] = {
${entries}};
const std::size_t kPrismelShaderFileCount = ${count};

}  // namespace prismel
")
file(WRITE "${OUTPUT}" "${source}")

set(header "// Generated from framework/Shaders by framework/EmbedShaders.cmake: one constant a shader file.
#pragma once

namespace prismel::shaders {

${declarations}
}  // namespace prismel::shaders
")
# Rewritten only when the set of files changes, so a shader edit rebuilds the one generated source
# and not every file that names a constant.
if(EXISTS "${HEADER}")
  file(READ "${HEADER}" previous)
endif()
if(NOT previous STREQUAL header)
  file(WRITE "${HEADER}" "${header}")
endif()
