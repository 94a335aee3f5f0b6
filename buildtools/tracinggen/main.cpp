// tracinggen: draws the program's own tracing images, line drawings in soft grey
// ink on white that a painter can lay under the canvas and trace: a still life, a
// landscape and a study of boxes and a cylinder in two-point perspective.
//
//     tracinggen <folder>
//
// Strokes are round-capped polylines of a given width, anti-aliased by the distance
// of each pixel centre to the nearest segment. The images are made once and kept in
// "resources/Tracing Images"; run the tool again after changing a drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Fennik/Core/fCString.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"

namespace {

constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 900;
constexpr float kPi = 3.14159265f;

struct Point
{
    float x, y;
};

using Path = std::vector<Point>;

// The darkness (0..255) of every pixel, the strongest stroke winning.
class Drawing
{
public:
    Drawing() : mInk(size_t(kWidth) * kHeight, 0.0f) {}

    void Stroke(const Path& path, float width, float strength = 1.0f)
    {
        for (size_t i = 0; i + 1 < path.size(); ++i)
            Segment(path[i], path[i + 1], width, strength);
        if (path.size() == 1)
            Segment(path[0], path[0], width, strength);
    }

    bool Save(const std::string& path) const
    {
        CImage image(kWidth, kHeight);
        CImNav nav(&image);
        if (!nav.IsLocked())
            return false;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Warm white paper, a blue-grey ink.
                const float a = mInk[size_t(y) * kWidth + x];
                auto mix = [a](float paper, float ink) {
                    return uint32_t(std::lround(paper + (ink - paper) * a));
                };
                nav.Row(y)[x] = CPixel(0xFF000000u | mix(252, 52) << 16 | mix(250, 58) << 8 | mix(244, 72));
            }
        return SaveImage(fCString(path.c_str()), &image, fCString(u"PNG"), nullptr) == kNoErr;
    }

private:
    void Segment(Point a, Point b, float width, float strength)
    {
        const float r = width * 0.5f;
        const int32_t x0 = std::max(0, int32_t(std::floor(std::min(a.x, b.x) - r - 1)));
        const int32_t x1 = std::min(kWidth - 1, int32_t(std::ceil(std::max(a.x, b.x) + r + 1)));
        const int32_t y0 = std::max(0, int32_t(std::floor(std::min(a.y, b.y) - r - 1)));
        const int32_t y1 = std::min(kHeight - 1, int32_t(std::ceil(std::max(a.y, b.y) + r + 1)));
        const float dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f - a.x, py = float(y) + 0.5f - a.y;
                const float t = length2 > 0.0f ? std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f) : 0.0f;
                const float ex = px - t * dx, ey = py - t * dy;
                const float coverage = std::clamp(r + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
                float& ink = mInk[size_t(y) * kWidth + x];
                ink = std::max(ink, coverage * strength);
            }
    }

    std::vector<float> mInk;
};

Path Ellipse(float cx, float cy, float rx, float ry, float from = 0.0f, float to = 2.0f * kPi,
             int32_t steps = 120)
{
    Path path;
    for (int32_t i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * float(i) / float(steps);
        path.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return path;
}

// A smooth curve through the points (Catmull-Rom, ends repeated).
Path Curve(const Path& points, int32_t steps = 16)
{
    Path path;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point p0 = points[i ? i - 1 : i], p1 = points[i], p2 = points[i + 1];
        const Point p3 = points[i + 2 < points.size() ? i + 2 : i + 1];
        for (int32_t s = 0; s < steps; ++s) {
            const float t = float(s) / float(steps), t2 = t * t, t3 = t2 * t;
            auto f = [&](float a, float b, float c, float d) {
                return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                               (-a + 3 * b - 3 * c + d) * t3);
            };
            path.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    path.push_back(points.back());
    return path;
}

Path Mirrored(const Path& path, float axis)
{
    Path out;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        out.push_back({2 * axis - it->x, it->y});
    return out;
}

void StillLife(Drawing& d)
{
    // The table's back edge and front edge.
    d.Stroke({{60, 600}, {1140, 585}}, 3.0f);
    d.Stroke({{20, 790}, {1180, 800}}, 2.0f, 0.6f);
    // A tall vase: the right half of its outline, mirrored.
    const Path half =
        Curve({{470, 250}, {490, 262}, {482, 300}, {530, 390}, {560, 480}, {540, 560}, {505, 610}});
    Path vase = Mirrored(half, 440);
    vase.insert(vase.end(), half.begin(), half.end());
    d.Stroke(vase, 3.5f);
    d.Stroke(Ellipse(440, 250, 30, 8), 2.5f);
    d.Stroke(Ellipse(440, 610, 65, 12, 0.0f, kPi), 3.0f);
    // Three stems with leaves in the vase.
    d.Stroke(Curve({{440, 250}, {420, 180}, {380, 110}, {350, 80}}), 2.0f);
    d.Stroke(Curve({{445, 250}, {460, 170}, {500, 120}}), 2.0f);
    d.Stroke(Curve({{438, 250}, {430, 200}, {445, 140}, {440, 95}}), 2.0f);
    d.Stroke(Ellipse(350, 78, 26, 20), 2.5f);
    d.Stroke(Ellipse(502, 116, 20, 17), 2.5f);
    d.Stroke(Ellipse(440, 90, 18, 15), 2.5f);
    d.Stroke(Curve({{400, 150}, {372, 146}, {360, 160}, {400, 150}}), 1.8f);
    // An apple with its stem and a shade line.
    d.Stroke(Curve({{700, 560},
                    {665, 545},
                    {655, 600},
                    {690, 650},
                    {730, 655},
                    {770, 640},
                    {790, 590},
                    {770, 545},
                    {735, 550},
                    {718, 562}}),
             3.0f);
    d.Stroke(Curve({{718, 562}, {722, 540}, {730, 522}}), 2.5f);
    d.Stroke(Curve({{680, 600}, {700, 635}, {735, 645}}), 1.2f, 0.5f);
    // A pear leaning against it.
    d.Stroke(Curve({{880, 470},
                    {860, 500},
                    {862, 540},
                    {830, 590},
                    {838, 645},
                    {885, 668},
                    {940, 655},
                    {955, 605},
                    {922, 545},
                    {915, 500},
                    {895, 470},
                    {880, 470}}),
             3.0f);
    d.Stroke(Curve({{888, 470}, {884, 450}, {895, 432}}), 2.5f);
    // A shallow bowl at the front, its rim in perspective.
    d.Stroke(Ellipse(250, 680, 150, 30), 3.0f);
    d.Stroke(Curve({{100, 680}, {130, 740}, {250, 765}, {370, 740}, {400, 680}}), 3.0f);
    d.Stroke(Ellipse(250, 765, 50, 8, 0.0f, kPi), 2.0f);
    // Cast shadows, lightly.
    d.Stroke(Curve({{560, 600}, {640, 612}, {700, 606}}), 1.2f, 0.45f);
    d.Stroke(Curve({{950, 662}, {1010, 668}, {1060, 660}}), 1.2f, 0.45f);
}

void Landscape(Drawing& d)
{
    // Horizon hills, far to near.
    d.Stroke(Curve({{0, 420}, {180, 380}, {360, 405}, {560, 350}, {760, 395}, {980, 360}, {1200, 400}}), 2.0f,
             0.55f);
    d.Stroke(Curve({{0, 520}, {220, 470}, {430, 500}, {640, 455}, {860, 505}, {1040, 480}, {1200, 510}}),
             2.5f, 0.8f);
    d.Stroke(Curve({{0, 660}, {260, 620}, {520, 650}, {780, 600}, {1000, 640}, {1200, 615}}), 3.0f);
    // A path winding to the horizon.
    d.Stroke(Curve({{420, 900}, {520, 780}, {610, 690}, {640, 600}, {690, 520}, {720, 470}}), 2.5f);
    d.Stroke(Curve({{760, 900}, {700, 780}, {680, 690}, {670, 600}, {705, 520}, {726, 470}}), 2.5f);
    // The sun and a few clouds.
    d.Stroke(Ellipse(930, 170, 60, 60), 2.5f);
    d.Stroke(Curve({{120, 200},
                    {150, 170},
                    {200, 165},
                    {230, 140},
                    {290, 150},
                    {320, 180},
                    {360, 190},
                    {340, 215},
                    {130, 215},
                    {120, 200}}),
             2.0f, 0.7f);
    d.Stroke(
        Curve(
            {{600, 120}, {630, 100}, {680, 105}, {710, 90}, {760, 110}, {770, 135}, {600, 135}, {600, 120}}),
        2.0f, 0.7f);
    // A tree on the right: trunk, branches and a rounded crown.
    d.Stroke(Curve({{990, 700}, {985, 600}, {992, 520}, {990, 488}}), 4.0f);
    d.Stroke(Curve({{1022, 700}, {1012, 600}, {1010, 520}, {1016, 484}}), 4.0f);
    d.Stroke(Curve({{995, 540}, {950, 490}, {920, 470}}), 2.5f);
    d.Stroke(Curve({{1012, 520}, {1060, 480}, {1090, 470}}), 2.5f);
    d.Stroke(Curve({{900, 480},
                    {880, 420},
                    {910, 360},
                    {960, 330},
                    {1010, 320},
                    {1070, 340},
                    {1110, 390},
                    {1115, 450},
                    {1080, 490},
                    {1010, 470},
                    {950, 495},
                    {900, 480}}),
             3.0f);
    // Birds.
    for (const Point& b : {Point{400, 260}, Point{440, 245}, Point{470, 280}}) {
        d.Stroke(Curve({{b.x - 16, b.y - 4}, {b.x - 8, b.y - 8}, {b.x, b.y}}), 2.0f);
        d.Stroke(Curve({{b.x, b.y}, {b.x + 8, b.y - 8}, {b.x + 16, b.y - 4}}), 2.0f);
    }
    // Grass strokes in the foreground.
    for (int32_t i = 0; i < 40; ++i) {
        const float x = 30.0f + float(i) * 29.0f + float((i * 37) % 11);
        const float y = 860.0f - float((i * 53) % 90);
        d.Stroke(Curve({{x, y}, {x + 4, y - 18}, {x + 12, y - 34}}), 1.5f, 0.7f);
    }
}

// A camera for two-point perspective: the eye 3.2 units above the ground, the
// scene turned by the yaw about the vertical axis; the horizon lies at the eye.
struct Camera
{
    float yaw = 0.6f;
    float eye = 3.2f;
    float distance = 13.0f;
    float focal = 1300.0f;
    Point centre{620.0f, 220.0f};

    // A ground position (x, z) at height h, with its depth.
    Point At(float x, float z, float h, float* depth = nullptr) const
    {
        const float c = std::cos(yaw), s = std::sin(yaw);
        const float rx = c * x - s * z, rz = s * x + c * z + distance;
        if (depth)
            *depth = rz;
        return {centre.x + focal * rx / rz, centre.y - focal * (h - eye) / rz};
    }
};

void BoxesInPerspective(Drawing& d)
{
    const Camera camera;
    d.Stroke({{0, camera.centre.y}, {1200, camera.centre.y}}, 1.5f, 0.5f); // horizon
    // A box of size (sx, sz) and height h at (x, z): the edges that meet at the
    // ground corner farthest from the eye are hidden and drawn faint.
    auto box = [&](float x, float z, float sx, float sz, float h) {
        const float gx[4] = {x, x + sx, x + sx, x}, gz[4] = {z, z, z + sz, z + sz};
        Point g[4], t[4];
        int32_t hidden = 0;
        float farthest = -1.0f;
        for (int32_t i = 0; i < 4; ++i) {
            float depth;
            g[i] = camera.At(gx[i], gz[i], 0.0f, &depth);
            t[i] = camera.At(gx[i], gz[i], h);
            if (depth > farthest)
                farthest = depth, hidden = i;
        }
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t n = (i + 1) % 4;
            const bool back = i == hidden || n == hidden;
            d.Stroke({g[i], g[n]}, back ? 1.2f : 3.0f, back ? 0.35f : 1.0f);
            d.Stroke({t[i], t[n]}, 3.0f);
            d.Stroke({g[i], t[i]}, i == hidden ? 1.2f : 3.0f, i == hidden ? 0.35f : 1.0f);
        }
    };
    box(-1.0f, -1.0f, 3.0f, 2.0f, 2.2f);
    box(-4.4f, -1.2f, 1.6f, 1.2f, 1.0f);
    // A cylinder standing to the right: its outline from the projected circles.
    Path top, base;
    std::vector<float> depths;
    float centreDepth;
    camera.At(3.0f, -2.2f, 0.0f, &centreDepth);
    for (int32_t i = 0; i <= 96; ++i) {
        const float a = 2.0f * kPi * float(i) / 96.0f;
        const float x = 3.0f + 0.7f * std::cos(a), z = -2.2f + 0.7f * std::sin(a);
        top.push_back(camera.At(x, z, 1.4f));
        float depth;
        base.push_back(camera.At(x, z, 0.0f, &depth));
        depths.push_back(depth);
    }
    d.Stroke(top, 3.0f);
    // The base's back half is hidden behind the cylinder.
    for (size_t i = 0; i + 1 < base.size(); ++i) {
        const bool back = depths[i] + depths[i + 1] > 2.0f * centreDepth;
        d.Stroke({base[i], base[i + 1]}, back ? 1.2f : 3.0f, back ? 0.35f : 1.0f);
    }
    // The sides: the outermost points of the two ellipses.
    auto extreme = [](const Path& path, bool right) {
        return *std::max_element(path.begin(), path.end(), [right](const Point& a, const Point& b) {
            return right ? a.x < b.x : a.x > b.x;
        });
    };
    for (bool right : {false, true})
        d.Stroke({extreme(top, right), extreme(base, right)}, 3.0f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tracinggen <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::pair<const char*, void (*)(Drawing&)> drawings[] = {
        {"Still Life.png", StillLife},
        {"Landscape.png", Landscape},
        {"Boxes in Perspective.png", BoxesInPerspective}};
    for (const auto& [name, draw] : drawings) {
        Drawing d;
        draw(d);
        if (!d.Save(folder + "/" + name)) {
            std::fprintf(stderr, "tracinggen: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
