// hall.glsl - a ring of glowing spheres over a dark grid floor, ray-marched
// through the script's camera (uCameraView, uCameraFov), so that an object
// effect drawn over it on the same camera stands in the same space. The
// spheres swell and brighten with the music's low end (channel 1: @music).
uniform vec3 u_color;    // the spheres' glow
uniform float u_pulse;   // how much the music swells them

const float FLOOR_Y = -3.0;
const float RING = 9.0;
const float COUNT = 10.0;
const float FAR = 40.0;

float bass()
{
    return texture(iChannel1, vec2(0.015, 0.25)).x;
}

float sphere(vec3 p, float id)
{
    float a = id * 6.2831853 / COUNT;
    vec3 centre = vec3(cos(a) * RING, -1.2 + 0.6 * sin(iTime * 1.3 + id * 1.7), sin(a) * RING);
    return length(p - centre) - (0.9 + u_pulse * bass());
}

// Distance to the nearest sphere of the ring; `id` tells which. The two
// spheres whose sectors flank the point are both asked, so that a step
// never lands inside the neighbour.
float spheres(vec3 p, out float id)
{
    float first = mod(floor(atan(p.z, p.x) / (6.2831853 / COUNT)), COUNT);
    float second = mod(first + 1.0, COUNT);
    float a = sphere(p, first), b = sphere(p, second);
    id = a < b ? first : second;
    return min(a, b);
}

vec3 sky(vec3 rd)
{
    float h = clamp(rd.y * 0.7 + 0.5, 0.0, 1.0);
    return mix(vec3(0.35, 0.15, 0.2), vec3(0.02, 0.02, 0.1), h);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    float focal = 1.0 / tan(radians(uCameraFov) * 0.5);
    vec3 ro = uCameraPos;
    vec3 rd = normalize((inverse(uCameraView) * vec4(uv, -focal, 0.0)).xyz);

    float floorAt = rd.y < 0.0 ? (FLOOR_Y - ro.y) / rd.y : FAR;
    float limit = min(floorAt, FAR);
    float t = 0.0, id = 0.0, nearest = 1e9;
    bool hit = false;
    for (int i = 0; i < 48; ++i) {
        float d = spheres(ro + rd * t, id);
        nearest = min(nearest, d);
        if (d < 0.002 * t + 0.001) {
            hit = true;
            break;
        }
        t += d * 0.9;
        if (t > limit)
            break;
    }

    vec3 col = sky(rd);
    float pulse = bass();
    if (hit) {
        vec3 p = ro + rd * t;
        vec2 e = vec2(0.01, 0.0);
        float unused;
        vec3 n = normalize(vec3(spheres(p + e.xyy, unused) - spheres(p - e.xyy, unused),
                                spheres(p + e.yxy, unused) - spheres(p - e.yxy, unused),
                                spheres(p + e.yyx, unused) - spheres(p - e.yyx, unused)));
        float light = max(dot(n, normalize(vec3(0.3, 0.8, 0.5))), 0.0);
        float rim = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
        vec3 tint = u_color * (0.75 + 0.25 * sin(id * 2.1 + vec3(0.0, 1.0, 2.0)));
        col = tint * (0.25 + 0.6 * light) + tint * rim * (0.8 + pulse) + vec3(0.05, 0.05, 0.1);
        col = mix(col, sky(rd), smoothstep(12.0, FAR, t));
    } else if (rd.y < 0.0 && floorAt < FAR) {
        vec3 p = ro + rd * floorAt;
        vec2 cell = abs(fract(p.xz * 0.5) - 0.5);
        float line = smoothstep(0.03, 0.0, min(cell.x, cell.y) - 0.01);
        vec3 ground = vec3(0.03, 0.03, 0.06) + u_color * line * (0.35 + 0.4 * pulse);
        col = mix(ground, sky(rd), smoothstep(8.0, FAR, floorAt));
    }
    // A halo around the spheres where the ray passed close by.
    col += u_color * exp(-nearest * 2.5) * (0.15 + 0.35 * pulse);
    fragColor = vec4(col, 1.0);
}
