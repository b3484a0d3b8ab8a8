#include "PrismelLookupBaseMixInputs.glsl"
uniform highp float exposure;
uniform highp float levelStep;

void main() {
    highp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
#include "PrismelExposureLookupAdjustment.glsl"
#include "PrismelLookupTablePosition.glsl"
#include "PrismelLookupFromBaseAndFilm.glsl"
}
