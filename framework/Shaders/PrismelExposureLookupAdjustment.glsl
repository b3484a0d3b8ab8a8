    textureColor.rgb = floor(clamp(textureColor.rgb * pow(2.0, exposure), 0.0, 1.0) * 255.0 + 0.5) * levelStep;
