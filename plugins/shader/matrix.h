// matrix.h - the camera uniforms' arithmetic: 4 x 4 matrices, column by
// column as GL takes them, built the way the fixed-function calls build
// them (glRotatef, gluLookAt, gluPerspective), so a shader sees the view an
// object effect on the same camera draws with.
#pragma once
#include <cmath>

struct cMat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // m[column * 4 + row]
    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
};

inline cMat4 operator*(const cMat4& a, const cMat4& b)
{
    cMat4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.at(row, k) * b.at(k, column);
            r.at(row, column) = sum;
        }
    return r;
}

inline cMat4 translation(float x, float y, float z)
{
    cMat4 r;
    r.at(0, 3) = x;
    r.at(1, 3) = y;
    r.at(2, 3) = z;
    return r;
}

// A turn of `degrees` around the axis (x, y, z), as glRotatef makes it.
inline cMat4 rotation(float degrees, float x, float y, float z)
{
    cMat4 r;
    float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0))
        return r;
    x /= length;
    y /= length;
    z /= length;
    float a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a), t = 1 - c;
    r.at(0, 0) = x * x * t + c;
    r.at(0, 1) = x * y * t - z * s;
    r.at(0, 2) = x * z * t + y * s;
    r.at(1, 0) = y * x * t + z * s;
    r.at(1, 1) = y * y * t + c;
    r.at(1, 2) = y * z * t - x * s;
    r.at(2, 0) = x * z * t - y * s;
    r.at(2, 1) = y * z * t + x * s;
    r.at(2, 2) = z * z * t + c;
    return r;
}

// The view from `eye` towards `centre` with `up` upwards, as gluLookAt.
inline cMat4 lookAt(const float eye[3], const float centre[3], const float up[3])
{
    float f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f)
        v /= fl;
    float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    float sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float& v : s)
        v /= sl;
    float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    cMat4 r;
    for (int i = 0; i < 3; ++i) {
        r.at(0, i) = s[i];
        r.at(1, i) = u[i];
        r.at(2, i) = -f[i];
    }
    return r * translation(-eye[0], -eye[1], -eye[2]);
}

// A perspective projection, as gluPerspective.
inline cMat4 perspective(float fovDegrees, float aspect, float zNear, float zFar)
{
    cMat4 r;
    float f = 1.0f / std::tan(fovDegrees * 3.14159265358979f / 360.0f);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.at(2, 3) = 2 * zFar * zNear / (zNear - zFar);
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
}
