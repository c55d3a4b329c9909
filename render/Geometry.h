#pragma once
// Points, sizes and rectangles in screen pixels. Rectangles keep left and top inclusive and
// right and bottom exclusive.

#include <algorithm>
#include <cstdint>

struct Point {
    int32_t x { 0 };
    int32_t y { 0 };

    friend Point operator+(Point a, Point b) { return { a.x + b.x, a.y + b.y }; }
    friend Point operator-(Point a, Point b) { return { a.x - b.x, a.y - b.y }; }
    friend bool operator==(Point, Point) = default;
};

struct Size {
    int32_t width { 0 };
    int32_t height { 0 };

    friend bool operator==(Size, Size) = default;
};

// One of the two directions a layout works along.
enum class Axis { Horizontal, Vertical };

struct Rect {
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };

    // The rectangle with its top left corner at `origin` and the given size.
    static constexpr Rect from(Point origin, Size size) { return { origin.x, origin.y, origin.x + size.width, origin.y + size.height }; }

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool is_empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The part two rectangles share; empty (is_empty) when they do not meet.
inline Rect intersection(const Rect& a, const Rect& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom) };
}
