// rings.glsl - the music drawn as a ring of bars (its spectrum, low notes at
// the bottom) around a trembling circle (its waveform). Channel 0 is @music;
// it is meant to be added over what lies below (blend 2).
uniform vec3 u_color;   // the bars' colour

const float BARS = 64.0;

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    float r = length(uv);
    float around = fract(atan(uv.x, -uv.y) / 6.2831853 + 1.0);   // 0 at the bottom, clockwise
    float side = abs(around * 2.0 - 1.0);                         // both halves mirror each other
    float bar = floor((1.0 - side) * BARS * 0.5);
    float bin = pow((bar + 0.5) / (BARS * 0.5), 2.0) * 0.45;      // more bars for the low end
    float level = texture(iChannel0, vec2(bin, 0.25)).x;
    float inner = 0.74, outer = inner + 0.03 + level * 0.22;
    float across = fract((1.0 - side) * BARS * 0.5);
    float inBar = step(inner, r) * step(r, outer) * step(0.2, across) * step(across, 0.8);
    float wave = texture(iChannel0, vec2(around, 0.75)).x - 0.5;
    float circle = smoothstep(0.012, 0.0, abs(r - (0.68 + wave * 0.5)));
    vec3 col = u_color * inBar * (0.35 + level) + vec3(0.85, 0.8, 1.0) * circle * 0.5;
    fragColor = vec4(col, 1.0);
}
