// Buffer view: the texture's colour, or its red channel as grey for single-channel textures.
in vec2 texCoord;

uniform sampler2D texDiffuse;
uniform bool singleChannel;

out vec4 fragColor;

void main()
{
    vec4 texel = texture(texDiffuse, texCoord);
    // Opaque either way, so the view shows the buffer and not what lies beneath it.
    fragColor = vec4(singleChannel ? vec3(texel.r) : texel.rgb, 1.0);
}
