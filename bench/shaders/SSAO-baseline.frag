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

// One step of the 10-bit mantissa of the 16-bit float positions, relative to their size: the most by which two
// stored points of one flat surface can seem to leave its plane.
const float kPrecision = 1.0 / 1024.0;
// An occluder must rise above the tangent plane by at least this sine of its elevation. Tessellated curved
// surfaces with smoothed normals rise a few degrees above their own tangent planes and must not shade themselves.
const float kMinElevation = 0.15;
// Cosine-weighted visibility leaves a right-angled crease only half dark; the square gives contact shadows the
// contrast a viewer expects and leaves open surfaces (exactly 1) untouched.
const float kContrast = 2.0;

// A basis whose z is the normal and whose x follows the noise vector, so the kernel turns per pixel.
mat3 SurfaceBasis(vec3 normal, vec3 noise)
{
    vec3 tangent = noise - normal * dot(noise, normal);
    // A noise vector along the normal (or a zero one) gives no direction; any perpendicular serves.
    if (dot(tangent, tangent) < 1e-6)
        tangent = abs(normal.x) < 0.9 ? vec3(1.0, 0.0, 0.0) - normal * normal.x
                                      : vec3(0.0, 1.0, 0.0) - normal * normal.y;
    tangent = normalize(tangent);
    return mat3(tangent, cross(normal, tangent), normal);
}

void main()
{
    vec3 normal = texture(texGNormal, texCoord).xyz;
    // Nothing was drawn here: the cleared G-buffer holds a zero normal, and nothing occludes the background.
    // A radius of 0 or below reaches no neighbour either.
    if (dot(normal, normal) < 0.25 || ssaoRadius <= 0.0)
    {
        fragOcclusion = 1.0;
        return;
    }
    normal = normalize(normal);
    vec3 position = texture(texGPosition, texCoord).xyz;

    // The noise tiles the screen once per noise texel; both sizes come from the samplers.
    vec2 noiseScale = vec2(textureSize(texGPosition, 0)) / vec2(textureSize(texSSAONoise, 0));
    mat3 basis = SurfaceBasis(normal, texture(texSSAONoise, texCoord * noiseScale).xyz);

    int count = clamp(ssaoKernelSize, 0, 128);
    float rounding = kPrecision * length(position);
    float occlusion = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // The kernel holds unit directions; spreading their distances inside the radius, denser near the
        // centre, makes close creases count more than far ones.
        float t = float(i + 1) / float(count);
        vec3 samplePosition = position + basis * ssaoSamples[i] * (ssaoRadius * mix(0.1, 1.0, t * t));

        vec4 clip = projMatrix * vec4(samplePosition, 1.0);
        if (clip.w <= 0.0)
            continue;
        vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
        // Off screen nothing is known; counting it as open keeps the borders from darkening.
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
            continue;

        vec3 scene = texture(texGPosition, uv).xyz;
        // Visible geometry lies at negative z; the background's cleared position (z 0) is open sky.
        if (scene.z >= 0.0)
            continue;
        // The stored point hides the sample and stands above this pixel's surface: a neighbouring texel of a
        // flat surface lies in its plane (within rounding) whatever the slant or the pixel's depth step.
        vec3 toScene = scene - position;
        float separation = length(toScene);
        bool hides = scene.z >= samplePosition.z + rounding;
        bool rises = dot(toScene, normal) > rounding + kMinElevation * separation;
        // Geometry farther away than the radius is not a neighbour and casts no halo.
        float range = 1.0 - smoothstep(ssaoRadius, 2.0 * ssaoRadius, separation);
        occlusion += hides && rises ? range : 0.0;
    }
    float open = count > 0 ? 1.0 - occlusion / float(count) : 1.0;
    fragOcclusion = pow(open, kContrast);
}
