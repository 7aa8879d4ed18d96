// Two-dimensional point or vector: the point type of every outline, polygon and curve.
#pragma once

#include <cmath>

namespace vesk {

// A plain pair of coordinates, zero by default, with componentwise arithmetic for points and
// directions alike. The compound operators change the object and return it, while the others leave
// their operands alone and return a new value.
template <class T> struct CVector2
{
    T x{};
    T y{};

    constexpr CVector2() = default;
    constexpr CVector2(T x_, T y_) : x(x_), y(y_) {}

    constexpr CVector2 operator+(const CVector2& o) const { return CVector2(x + o.x, y + o.y); }
    constexpr CVector2 operator-(const CVector2& o) const { return CVector2(x - o.x, y - o.y); }
    constexpr CVector2 operator-() const { return CVector2(-x, -y); }
    constexpr CVector2 operator*(T s) const { return CVector2(x * s, y * s); }
    constexpr CVector2 operator/(T s) const { return CVector2(x / s, y / s); }
    constexpr CVector2& operator+=(const CVector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr CVector2& operator-=(const CVector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr CVector2& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr CVector2& operator/=(T s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison without tolerance, so points computed by different routes may differ in the
    // last bits.
    constexpr bool operator==(const CVector2& o) const { return x == o.x && y == o.y; }

    constexpr T Dot(const CVector2& o) const { return x * o.x + y * o.y; }
    // Signed area of the parallelogram: (1, 0) with (0, 1) gives 1, the swapped order gives -1,
    // and parallel vectors give 0.
    constexpr T Cross(const CVector2& o) const { return x * o.y - y * o.x; }
    T Length() const { return std::sqrt(x * x + y * y); }
};

template <class T> constexpr CVector2<T> operator*(T s, const CVector2<T>& v)
{
    return v * s;
}

} // namespace vesk
