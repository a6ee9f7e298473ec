// Occlusion estimate: how much of the hemisphere above each surface point is hidden by nearby geometry.
// Positions and normals arrive in view space, so one projection takes a sample to its pixel.
in vec2 texCoord;

uniform sampler2D texGPosition;
uniform sampler2D texGNormal;
uniform sampler2D texSSAONoise;
uniform vec3 ssaoSamples[128];
uniform int ssaoKernelSize;
uniform float ssaoRadius;
uniform mat4 projMatrix;

layout(location = 0) out float fragOcclusion;

// Relative rounding step of the 16-bit float positions (10-bit mantissa).
const float kPrecision = 1.0 / 1024.0;
const float kMinElevation = 0.15;

mat3 SurfaceBasis(vec3 normal, vec3 noise)
{
    vec3 tangent = noise - normal * dot(noise, normal);
    if (dot(tangent, tangent) < 1e-6)
        tangent = abs(normal.x) < 0.9 ? vec3(1.0, 0.0, 0.0) - normal * normal.x
                                      : vec3(0.0, 1.0, 0.0) - normal * normal.y;
    tangent = normalize(tangent);
    return mat3(tangent, cross(normal, tangent), normal);
}

void main()
{
    vec3 normal = texture(texGNormal, texCoord).xyz;
    if (dot(normal, normal) < 0.25 || ssaoRadius <= 0.0)
    {
        fragOcclusion = 1.0;
        return;
    }
    normal = normalize(normal);
    vec3 position = texture(texGPosition, texCoord).xyz;

    vec2 noiseScale = vec2(textureSize(texGPosition, 0)) / vec2(textureSize(texSSAONoise, 0));
    mat3 basis = SurfaceBasis(normal, texture(texSSAONoise, texCoord * noiseScale).xyz);

    int count = clamp(ssaoKernelSize, 0, 128);
    float rounding = kPrecision * length(position);
    float occlusion = 0.0;
    for (int i = 0; i < count; ++i)
    {
        float t = float(i + 1) / float(count);
        vec3 samplePosition = position + basis * ssaoSamples[i] * (ssaoRadius * mix(0.1, 1.0, t * t));

        vec4 clip = projMatrix * vec4(samplePosition, 1.0);
        if (clip.w <= 0.0)
            continue;
        vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
            continue;

        vec3 scene = texture(texGPosition, uv).xyz;
        if (scene.z >= 0.0)
            continue;
        vec3 toScene = scene - position;
        bool inFront = scene.z >= samplePosition.z + rounding;
        bool abovePlane = dot(toScene, normal) > rounding + kMinElevation * length(toScene);
        float range = 1.0 - smoothstep(ssaoRadius, 2.0 * ssaoRadius, length(toScene));
        occlusion += (inFront && abovePlane ? 1.0 : 0.0) * range;
    }
    fragOcclusion = count > 0 ? pow(1.0 - occlusion / float(count), 2.0) : 1.0;
}
