// Full-screen passes: the quad is already in clip space; u, v run from 0 to 1 across the screen.
layout(location = 0) in vec4 inVertex;

out vec2 texCoord;

void main()
{
    texCoord = inVertex.zw;
    gl_Position = vec4(inVertex.xy, 0.0, 1.0);
}
