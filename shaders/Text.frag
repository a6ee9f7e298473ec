// Glyph coverage from the atlas's red channel becomes the alpha of the text colour.
in vec2 atlasTexel;

uniform sampler2D texFontAtlas;
uniform vec4 textColor;

out vec4 fragColor;

void main()
{
    // No uniform carries the atlas size; the sampler knows it.
    float coverage = texture(texFontAtlas, atlasTexel / vec2(textureSize(texFontAtlas, 0))).r;
    fragColor = textColor * vec4(1.0, 1.0, 1.0, coverage);
}
