// Smooths the occlusion over 4 x 4 texels: one footprint holds every rotation of the 4 x 4 noise tile once,
// so the tile's pattern averages out while edges stay within two texels.
// The footprint is read as four 2 x 2 gathers rather than sixteen fetches; the target samples nearest, and a
// gather reads the four texels around a texel corner whatever the filter. Clamping to the edge acts per texel,
// as clamping each fetch to the image would.
// Gathers are core from OpenGL 4.0; the viewer asks for 4.1, so every context it runs on has them.
#extension GL_ARB_texture_gather : require

in vec2 texCoord;

uniform sampler2D occlusionInput;

layout(location = 0) out float fragOcclusion;

void main()
{
    // The corner between texels p - 2 and p - 1 of pixel p, in each axis, and the one two texels on.
    vec2 texel = 1.0 / vec2(textureSize(occlusionInput, 0));
    vec2 corner = (gl_FragCoord.xy - 1.5) * texel;
    vec2 step = 2.0 * texel;
    vec4 sum = textureGather(occlusionInput, corner) + textureGather(occlusionInput, corner + vec2(step.x, 0.0)) +
               textureGather(occlusionInput, corner + vec2(0.0, step.y)) + textureGather(occlusionInput, corner + step);
    fragOcclusion = dot(sum, vec4(1.0 / 16.0));
}
