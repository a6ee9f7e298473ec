// Smooths the occlusion over 4 x 4 texels: one footprint holds every rotation of the 4 x 4 noise tile once,
// so the tile's pattern averages out while edges stay within two texels.
in vec2 texCoord;

uniform sampler2D occlusionInput;

layout(location = 0) out float fragOcclusion;

void main()
{
    ivec2 size = textureSize(occlusionInput, 0);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float sum = 0.0;
    for (int y = -2; y < 2; ++y)
        for (int x = -2; x < 2; ++x)
            sum += texelFetch(occlusionInput, clamp(pixel + ivec2(x, y), ivec2(0), size - 1), 0).r;
    fragOcclusion = sum / 16.0;
}
