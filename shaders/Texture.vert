// Buffer view: the full-screen quad placed on the screen by the model matrix.
layout(location = 0) in vec4 inVertex;

uniform mat4 modelMatrix;

out vec2 texCoord;

void main()
{
    texCoord = inVertex.zw;
    gl_Position = modelMatrix * vec4(inVertex.xy, 0.0, 1.0);
}
