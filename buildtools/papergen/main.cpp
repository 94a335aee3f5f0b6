// papergen: draws the program's paper grain images with our own noise generator
// and writes them as 8-bit grey PNG files, 256 × 256 and seamless, so that a
// layer's grain tiles without a visible edge. The grey value is the paper's
// height: ridges light, hollows dark.
//
//     papergen <folder> [<sheet.png>]
//
// The sheet, for a person to look at, shows every paper moved by half a tile,
// so that the tile's edges meet across its middle.
//
// The images are made once and kept in resources/Canvases; run the tool again
// after changing a recipe.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"

namespace {

constexpr int32_t kSize = 256;
constexpr float kPi = 3.14159265f;

using Field = std::vector<float>; // kSize × kSize heights, about 0..1

// Scales that put n lattice cells of a noise type across the tile: the gradient
// noises have a cell of about 160 units, the cellular ones of 100 or 200.
constexpr float Perlin(int32_t n)
{
    return float(n) * 160.6f / float(kSize);
}
constexpr float Cells100(int32_t n)
{
    return float(n) * 100.0f / float(kSize);
}
constexpr float Cells200(int32_t n)
{
    return float(n) * 200.0f / float(kSize);
}

// A noise type sampled at (x, y) × scale, 0..1.
float Noise(int32_t type, float x, float y, float scale, float offset)
{
    const CNoise::NoiseFunction f = CNoise::GetNoiseFunction(type);
    return float(f(x * scale + offset, y * scale + offset * 0.7f)) / 65535.0f;
}

// A noise made seamless over kSize: four samples a period apart, weighted so the
// value at one edge equals the value at the other.
Field Seamless(int32_t type, float scale, float offset)
{
    Field field(size_t(kSize) * kSize);
    const float n = float(kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float wx = float(x) / n, wy = float(y) / n;
            const float a = Noise(type, float(x), float(y), scale, offset);
            const float b = Noise(type, float(x) - n, float(y), scale, offset);
            const float c = Noise(type, float(x), float(y) - n, scale, offset);
            const float d = Noise(type, float(x) - n, float(y) - n, scale, offset);
            field[size_t(y) * kSize + size_t(x)] =
                a * (1 - wx) * (1 - wy) + b * wx * (1 - wy) + c * (1 - wx) * wy + d * wx * wy;
        }
    return field;
}

// Stretches a field to fill 0..1, then lays it around the middle grey with the
// given contrast.
Field Normalised(const Field& in, float contrast, float gamma = 1.0f)
{
    float lo = 1e9f, hi = -1e9f;
    for (float v : in) {
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    Field out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        float v = hi > lo ? (in[i] - lo) / (hi - lo) : 0.5f;
        v = std::pow(v, gamma);
        out[i] = 0.5f + (v - 0.5f) * contrast;
    }
    return out;
}

Field Mix(std::initializer_list<std::pair<float, Field>> parts)
{
    Field out(size_t(kSize) * kSize, 0.0f);
    for (const auto& [weight, field] : parts)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += weight * field[i];
    return out;
}

// Woven threads: warp along y and weft along x crossing over and under, threads
// per tile and the wobble of each thread from a noise field.
Field Weave(int32_t threads, float wobble, const Field& noise, float slub)
{
    Field out(size_t(kSize) * kSize);
    const float period = float(kSize) / float(threads);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float jitter = wobble * (noise[size_t(y) * kSize + size_t(x)] - 0.5f);
            const float u = (float(x) + jitter) / period, v = (float(y) - jitter) / period;
            const int32_t cu = int32_t(std::floor(u)), cv = int32_t(std::floor(v));
            const float fu = u - float(cu), fv = v - float(cv);
            // Across a thread its height is a rounded profile; along it the thread
            // rises where it crosses over and dips where it passes under.
            const float warp = std::sin(fu * kPi) * (0.6f + 0.4f * std::sin(fv * kPi));
            const float weft = std::sin(fv * kPi) * (0.6f + 0.4f * std::sin(fu * kPi));
            const bool warpOver = ((cu + cv) & 1) == 0;
            float h = warpOver ? std::fmax(warp, 0.75f * weft) : std::fmax(weft, 0.75f * warp);
            // Slubs: thicker stretches of yarn.
            h *= 1.0f + slub * (noise[size_t((y * 7) % kSize) * kSize + size_t((x * 3) % kSize)] - 0.5f);
            out[size_t(y) * kSize + size_t(x)] = h;
        }
    return out;
}

bool Save(const Field& field, const std::string& path)
{
    CImage8 image(kSize, kSize);
    {
        CImNav8 nav(&image);
        if (!nav.IsLocked())
            return false;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const float v = field[size_t(y) * kSize + size_t(x)];
                const float clamped = v < 0 ? 0 : v > 1 ? 1 : v;
                nav.Row(y)[x] = uint8_t(std::lround(clamped * 255.0f));
            }
    }
    fCString target;
    target.Assign(path.c_str());
    return SaveImage(target, &image, fCString(u"PNG"), nullptr) == kNoErr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: papergen <folder> [<sheet.png>]\n");
        return 2;
    }
    CNoise generator; // fills the noise tables
    const std::string folder = argv[1];

    // Hot-pressed: nearly flat, a faint cloud of fibres.
    const Field smooth = Normalised(Mix({{0.7f, Seamless(kPerlinClouds, Perlin(4), 310.1f)},
                                         {0.3f, Seamless(kPerlinNoise, Perlin(24), 970.7f)}}),
                                    0.35f);
    // Cold-pressed: small, even, rounded tooth (the dimples turned into bumps).
    const Field fine = Normalised(Mix({{-0.6f, Seamless(kDimples, Cells100(28), 130.3f)},
                                       {0.25f, Seamless(kPerlinClouds, Perlin(6), 550.5f)},
                                       {0.15f, Seamless(kPerlinNoise, Perlin(40), 220.2f)}}),
                                  0.75f);
    // Rough: large pebbled hollows between rounded hills.
    const Field rough = Normalised(Mix({{0.55f, Seamless(kBubbles, Cells100(10), 770.7f)},
                                        {0.3f, Seamless(kPerlinTurbulence, Perlin(5), 440.4f)},
                                        {0.15f, Seamless(kPerlinNoise, Perlin(30), 880.8f)}}),
                                   1.0f, 0.8f);
    // Canvas: a plain weave of even threads.
    const Field canvasNoise = Normalised(Seamless(kPerlinClouds, Perlin(6), 660.6f), 1.0f);
    const Field canvas = Normalised(Mix({{0.85f, Weave(32, 2.0f, canvasNoise, 0.2f)},
                                         {0.15f, Seamless(kPerlinNoise, Perlin(40), 190.9f)}}),
                                    0.9f);
    // Linen: finer, irregular threads with slubs.
    const Field linenNoise = Normalised(Seamless(kPerlinTurbulence, Perlin(8), 280.8f), 1.0f);
    const Field linen = Normalised(
        Mix({{0.8f, Weave(48, 3.0f, linenNoise, 0.8f)}, {0.2f, Seamless(kPerlinNoise, Perlin(50), 730.3f)}}),
        0.85f);
    // Pastel paper: a deep honeycomb of pits between sharp ridges that catch
    // pigment.
    const Field pastel = Normalised(Mix({{0.6f, Seamless(kVoronoi, Cells200(40), 420.2f)},
                                         {0.25f, Seamless(kPerlinTurbulence, Perlin(10), 510.1f)},
                                         {0.15f, Seamless(kPerlinNoise, Perlin(50), 330.3f)}}),
                                    1.0f, 0.6f);

    const std::pair<const char*, const Field*> papers[] = {
        {"SmoothWatercolour.png", &smooth}, {"FineWatercolour.png", &fine}, {"RoughWatercolour.png", &rough},
        {"CanvasWeave.png", &canvas},       {"Linen.png", &linen},          {"RoughPastel.png", &pastel},
    };
    for (const auto& [name, field] : papers)
        if (!Save(*field, folder + "/" + name)) {
            std::fprintf(stderr, "papergen: cannot write %s\n", name);
            return 1;
        }
    if (argc == 3) {
        constexpr int32_t kColumns = 3;
        CImage8 sheet(kColumns * kSize, 2 * kSize);
        {
            CImNav8 nav(&sheet);
            if (!nav.IsLocked())
                return 1;
            int32_t i = 0;
            for (const auto& [name, field] : papers) {
                const int32_t x0 = (i % kColumns) * kSize, y0 = (i / kColumns) * kSize;
                for (int32_t y = 0; y < kSize; ++y)
                    for (int32_t x = 0; x < kSize; ++x) {
                        const float v = (*field)[size_t((y + kSize / 2) % kSize) * kSize +
                                                 size_t((x + kSize / 2) % kSize)];
                        nav.Row(y0 + y)[x0 + x] = uint8_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f));
                    }
                ++i;
            }
        }
        fCString target;
        target.Assign(argv[2]);
        if (SaveImage(target, &sheet, fCString(u"PNG"), nullptr) != kNoErr)
            return 1;
    }
    return 0;
}
