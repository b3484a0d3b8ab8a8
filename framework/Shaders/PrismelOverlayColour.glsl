// overlayColour(base, overlay): input 1 overlaid on input 0 with both alphas, per channel
// 2 o b + o (1 - ba) + b (1 - oa) where 2 b < ba, else
// oa ba - 2 (ba - b)(oa - o) + o (1 - ba) + b (1 - oa). Written on the three channels at once with a
// choice per channel rather than as a function with a branch called per channel: the same
// operations in the same order, so the same result to the bit, in less time on llvmpipe.
mediump vec3 overlayColour(mediump vec4 base, mediump vec4 overlay)
{
    mediump vec3 low = 2.0 * overlay.rgb * base.rgb + overlay.rgb * (1.0 - base.a) + base.rgb * (1.0 - overlay.a);
    mediump vec3 high = overlay.a * base.a - 2.0 * (base.a - base.rgb) * (overlay.a - overlay.rgb)
        + overlay.rgb * (1.0 - base.a) + base.rgb * (1.0 - overlay.a);
    return vec3(2.0 * base.r < base.a ? low.r : high.r, 2.0 * base.g < base.a ? low.g : high.g,
                2.0 * base.b < base.a ? low.b : high.b);
}
