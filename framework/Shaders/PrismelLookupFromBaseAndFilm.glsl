    highp vec4 filmColor = texture2D(inputImageTexture2, texPos);
    highp vec4 baseColor = texture2D(inputImageTexture3, texPos);
    highp vec3 newColor = mix(baseColor.rgb, filmColor.rgb, strength * filmColor.a);
    gl_FragColor = vec4(newColor, textureColor.w);
