// Composition: one fixed directional light with a Lambert term, plus ambient light dimmed by the occlusion.
in vec2 texCoord;

uniform sampler2D texGNormal;
uniform sampler2D texGAlbedo;
uniform sampler2D texSSAO;
uniform float ambientFactor;
uniform int ssaoEnabled;
uniform mat4 viewMatrix;

out vec4 fragColor;

// Fixed in the world, so the light stays put while the camera moves; it points towards the light.
const vec3 kLightDirection = vec3(0.3, 1.0, 0.4);
const float kDiffuseStrength = 0.5;

void main()
{
    vec3 normal = texture(texGNormal, texCoord).xyz;
    // The cleared background has zero albedo, so it stays black under both terms.
    vec3 albedo = texture(texGAlbedo, texCoord).rgb;
    float occlusion = ssaoEnabled == 1 ? texture(texSSAO, texCoord).r : 1.0;

    vec3 toLight = normalize(mat3(viewMatrix) * kLightDirection);
    float lambert = dot(normal, normal) > 0.0 ? max(dot(normalize(normal), toLight), 0.0) : 0.0;
    vec3 colour = albedo * (kDiffuseStrength * lambert + ambientFactor * occlusion);
    fragColor = vec4(colour, 1.0);
}
