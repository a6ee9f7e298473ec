// Geometry pass: a mesh vertex into view space for the G-buffer.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inNormal;
layout(location = 4) in vec3 inTangent;
layout(location = 5) in vec3 inBitangent;

uniform mat4 modelMatrix;
uniform mat4 viewMatrix;
uniform mat4 projMatrix;

out vec3 viewPosition;
out vec3 viewNormal;
out vec2 texCoord;
out vec4 color;

void main()
{
    mat4 modelView = viewMatrix * modelMatrix;
    vec4 position = modelView * vec4(inPosition, 1.0);
    viewPosition = position.xyz;
    // The inverse transpose keeps normals perpendicular under the non-uniform scale of a node.
    viewNormal = transpose(inverse(mat3(modelView))) * inNormal;
    texCoord = inTexCoord;
    color = inColor;
    gl_Position = projMatrix * position;
}
