// Each input's coordinates are scaled and offset here, where four vertices pay for what every
// pixel would.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;
uniform highp vec2 baseScale;
uniform highp vec2 baseOffset;
uniform highp vec2 overlayScale;
uniform highp vec2 overlayOffset;
varying highp vec2 baseCoordinate;
varying highp vec2 overlayCoordinate;

void main()
{
    gl_Position = position;
    baseCoordinate = inputTextureCoordinate.xy * baseScale + baseOffset;
    overlayCoordinate = inputTextureCoordinate2.xy * overlayScale + overlayOffset;
}
