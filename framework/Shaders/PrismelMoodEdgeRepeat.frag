// A grid whose ring repeats the photo's edge pixels: each sample reads the grid at its own
// position clamped to the edge pixels' centres (lowest, highest).
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp vec2 lowest;
uniform highp vec2 highest;
void main()
{
    gl_FragColor = texture2D(inputImageTexture, clamp(textureCoordinate, lowest, highest));
}
