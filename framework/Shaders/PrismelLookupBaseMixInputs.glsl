#include "PrismelLookupInputs.glsl"
uniform sampler2D inputImageTexture3;
uniform highp float strength;
