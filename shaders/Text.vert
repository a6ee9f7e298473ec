// Text in window pixels: x, y from the text's origin (y down), u, v in atlas texels.
layout(location = 0) in vec4 inVertex;

uniform mat4 modelMatrix;
uniform mat4 projMatrix;

out vec2 atlasTexel;

void main()
{
    atlasTexel = inVertex.zw;
    gl_Position = projMatrix * modelMatrix * vec4(inVertex.xy, 0.0, 1.0);
}
