// hall.glsl - a ring of glowing spheres over a dark grid floor, ray-traced
// through the script's camera (uCameraPos, uCameraView, uCameraFov), so that
// an object effect drawn over it on the same camera stands in the same
// space. The spheres swell and brighten with the music's low end (channel 1:
// @music).
uniform vec3 u_color;    // the spheres' glow
uniform float u_pulse;   // how much the music swells them

const float FLOOR_Y = -3.0;
const float RING = 9.0;   // the spheres' distance from the y axis
const float FAR = 40.0;

vec3 sky(vec3 rd)
{
    float h = clamp(rd.y * 0.7 + 0.5, 0.0, 1.0);
    return mix(vec3(0.35, 0.15, 0.2), vec3(0.02, 0.02, 0.1), h);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    // The ray through this pixel, as the camera's projection sees it.
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    float focal = 1.0 / tan(radians(uCameraFov) * 0.5);
    vec3 ro = uCameraPos;
    // The view turns and moves, nothing else: its inverse turn is its transpose.
    vec3 rd = normalize(transpose(mat3(uCameraView)) * vec3(uv, -focal));

    float pulse = texture(iChannel1, vec2(0.015, 0.25)).x;
    float radius = 0.9 + u_pulse * pulse;

    // Ten spheres around the ring, bobbing out of phase: the nearest hit,
    // and how close the ray passes to any of them for the halo.
    float hitAt = FAR, nearest = 1e9, hitId = 0.0;
    vec3 hitCentre = vec3(0.0);
    vec2 place = vec2(1.0, 0.0), bob = vec2(cos(iTime * 1.3), sin(iTime * 1.3));
    const vec2 TURN = vec2(0.809017, 0.587785);     // a tenth of a turn
    const vec2 PHASE = vec2(-0.128844, 0.991665);   // 1.7 radians
    for (int i = 0; i < 10; ++i) {
        vec3 centre = vec3(place.x * RING, -1.2 + 0.6 * bob.y, place.y * RING);
        vec3 oc = ro - centre;
        float b = dot(oc, rd);
        float across = dot(oc, oc) - b * b;   // squared distance of the ray's closest pass
        if (b < 0.0) {
            nearest = min(nearest, sqrt(max(across, 0.0)) - radius);
            float h = radius * radius - across;
            float t = -b - sqrt(max(h, 0.0));
            if (h > 0.0 && t < hitAt) {
                hitAt = t;
                hitCentre = centre;
                hitId = float(i);
            }
        }
        place = vec2(place.x * TURN.x - place.y * TURN.y, place.y * TURN.x + place.x * TURN.y);
        bob = vec2(bob.x * PHASE.x - bob.y * PHASE.y, bob.y * PHASE.x + bob.x * PHASE.y);
    }

    vec3 col = sky(rd);
    float floorAt = rd.y < 0.0 ? (FLOOR_Y - ro.y) / rd.y : FAR;
    if (hitAt < min(floorAt, FAR)) {
        vec3 n = normalize(ro + rd * hitAt - hitCentre);
        float light = max(dot(n, normalize(vec3(0.3, 0.8, 0.5))), 0.0);
        float rim = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
        vec3 tint = u_color * (0.75 + 0.25 * sin(hitId * 2.1 + vec3(0.0, 1.0, 2.0)));
        col = tint * (0.25 + 0.6 * light) + tint * rim * (0.8 + pulse) + vec3(0.05, 0.05, 0.1);
        col = mix(col, sky(rd), smoothstep(12.0, FAR, hitAt));
    } else if (floorAt < FAR) {
        vec3 p = ro + rd * floorAt;
        vec2 cell = abs(fract(p.xz * 0.5) - 0.5);
        float line = smoothstep(0.03, 0.0, min(cell.x, cell.y) - 0.01);
        vec3 ground = vec3(0.03, 0.03, 0.06) + u_color * line * (0.35 + 0.4 * pulse);
        col = mix(ground, sky(rd), smoothstep(8.0, FAR, floorAt));
    }
    // A halo around the spheres where the ray passes close by.
    col += u_color * exp(-max(nearest, 0.0) * 2.5) * (0.15 + 0.35 * pulse);
    fragColor = vec4(col, 1.0);
}
