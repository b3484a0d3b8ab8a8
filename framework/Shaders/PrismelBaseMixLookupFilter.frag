#include "PrismelLookupBaseMixInputs.glsl"

void main() {
    highp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
#include "PrismelLookupTablePosition.glsl"
#include "PrismelLookupFromBaseAndFilm.glsl"
}
