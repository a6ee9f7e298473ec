// Geometry pass: view-space position, view-space normal and albedo into the G-buffer's three targets.
in vec3 viewPosition;
in vec3 viewNormal;
in vec2 texCoord;
in vec4 color;

uniform sampler2D texDiffuse;

layout(location = 0) out vec4 outPosition;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outAlbedo;

void main()
{
    // Blending stays on in this pass: alpha 1 makes every target take the value as written.
    outPosition = vec4(viewPosition, 1.0);
    // A mesh without normals reads (0, 0, 0); it stays zero, like the background, instead of becoming NaN.
    float length2 = dot(viewNormal, viewNormal);
    outNormal = vec4(length2 > 0.0 ? viewNormal * inversesqrt(length2) : vec3(0.0), 1.0);
    // Without colours the mesh feeds white here (Mesh::Draw), so the texture shows unchanged.
    outAlbedo = vec4(texture(texDiffuse, texCoord).rgb * color.rgb, 1.0);
}
