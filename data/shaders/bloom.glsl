// bloom.glsl - a glow as post-processing: the frame drawn so far (channel 0:
// @frame) with a soft halo around its bright parts added back. Put it late
// in the draw order; what is drawn after it is not touched.
uniform float u_strength;    // how much of the halo is added
uniform float u_threshold;   // the brightness where the halo begins
uniform float u_radius;      // its reach in pixels

vec3 bright(vec2 uv)
{
    return max(texture(iChannel0, uv).rgb - u_threshold, 0.0);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = fragCoord / iResolution.xy;
    vec3 halo = vec3(0.0);
    float total = 0.0;
    for (int ring = 1; ring <= 3; ++ring) {
        float r = u_radius * float(ring) / 3.0;
        float w = 1.0 / float(ring);
        for (int k = 0; k < 8; ++k) {
            float a = (float(k) + 0.5 * float(ring)) * 0.7853982;
            halo += bright(uv + vec2(cos(a), sin(a)) * r / iResolution.xy) * w;
            total += w;
        }
    }
    fragColor = vec4(texture(iChannel0, uv).rgb + halo / total * u_strength, 1.0);
}
