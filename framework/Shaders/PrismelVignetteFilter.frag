varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp vec2 vignetteCenter;
uniform mediump vec3 vignetteColor;
uniform highp float vignetteStart;
uniform highp float vignetteEnd;

void main()
{
    mediump vec4 sourceImageColor = texture2D(inputImageTexture, textureCoordinate);
    highp float d = distance(textureCoordinate, vignetteCenter);
    highp float percent = smoothstep(vignetteStart, vignetteEnd, d);
    gl_FragColor = vec4(mix(sourceImageColor.rgb, vignetteColor, percent), sourceImageColor.a);
}
