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

// Half a step of the 10-bit mantissa of the 16-bit float positions, relative to their size: the most by which
// rounding moves one stored point. Two points of one surface that round apart by more are caught by the
// same-surface test below, so a wider margin would only take the closest samples of far creases away.
const float kPrecision = 1.0 / 2048.0;
// An occluder must rise above the tangent plane by at least this sine of its elevation. Tessellated curved
// surfaces with smoothed normals rise a few degrees above their own tangent planes and must not shade themselves.
const float kMinElevation = 0.15;
// The importer smooths the normals across the model's edges, so a flat triangle's stored normal can lean far off
// its plane, and its own neighbours then seem to rise above the tangent plane. A neighbour whose normal is
// nearly this pixel's and which rises less steeply than the most such a lean gives lies on the same surface.
const float kSameSurface = 0.8;
const float kMaxLean = 0.6;
// A single point per direction, tested against one visible layer, misses the rays that a crease blocks beyond
// it, so the plain share reads creases too light against traced visibility; the power brings them down and
// leaves open surfaces (exactly 1) untouched. Higher powers darken creases further but grey open surfaces.
const float kContrast = 2.7;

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

    // A sample's clip x, y and w are this pixel's plus a linear map of its kernel vector, and its depth likewise:
    // the projection and the basis fold into one 3 x 3 map per pixel instead of a 4 x 4 product per sample.
    mat3 toClip = mat3(projMatrix[0].xyw, projMatrix[1].xyw, projMatrix[2].xyw) * basis;
    vec3 centreClip = (projMatrix * vec4(position, 1.0)).xyw;
    vec3 toDepth = vec3(basis[0].z, basis[1].z, basis[2].z);

    int count = clamp(ssaoKernelSize, 0, 128);
    float rounding = kPrecision * length(position);
    float occlusion = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // The kernel holds unit directions; their distances spread from a fifth of the radius out, denser towards
        // its end: a ray is blocked anywhere along its length, and samples close to the centre would see only the
        // closest occluders.
        float t = float(i + 1) / float(count);
        vec3 offset = ssaoSamples[i] * (ssaoRadius * mix(0.2, 1.0, sqrt(t)));
        vec3 clip = centreClip + toClip * offset;
        if (clip.z <= 0.0)
            continue;
        vec2 uv = clip.xy / clip.z * 0.5 + 0.5;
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
        float rise = dot(toScene, normal);
        bool hides = scene.z >= position.z + dot(toDepth, offset) + rounding;
        bool rises = rise > rounding + kMinElevation * separation;
        // Geometry farther away than the radius is not a neighbour and casts no halo.
        float range = 1.0 - smoothstep(ssaoRadius, 2.0 * ssaoRadius, separation);
        if (hides && rises && range > 0.0)
        {
            // Only a candidate pays for its normal.
            bool sameSurface = dot(texture(texGNormal, uv).xyz, normal) > kSameSurface && rise < kMaxLean * separation;
            occlusion += sameSurface ? 0.0 : range;
        }
    }
    float open = count > 0 ? 1.0 - occlusion / float(count) : 1.0;
    fragOcclusion = pow(open, kContrast);
}
