varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform mediump float saturation;

void main()
{
    mediump vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
    mediump float luminance = dot(textureColor.rgb, vec3(0.2125, 0.7154, 0.0721));
    gl_FragColor = vec4(mix(vec3(luminance), textureColor.rgb, saturation), textureColor.w);
}
