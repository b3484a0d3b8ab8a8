varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
#include "PrismelOverlayColour.glsl"

void main()
{
    gl_FragColor = vec4(overlayColour(texture2D(inputImageTexture, textureCoordinate),
                                      texture2D(inputImageTexture2, textureCoordinate2)), 1.0);
}
