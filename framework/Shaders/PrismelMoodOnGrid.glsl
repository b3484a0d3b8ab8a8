// A fragment stage drawn on a grid that reads a photo-size input: "texelStep" is one photo pixel,
// and textureCoordinate * coordinateScale + coordinateOffset is the photo position of the grid's
// pixel.
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp vec2 texelStep;
uniform highp vec2 coordinateScale;
uniform highp vec2 coordinateOffset;
