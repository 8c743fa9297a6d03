#pragma once

// Image processing on 32-bit premultiplied ARGB pixels: pure code that runs on any thread (strip
// renders run off the main thread), shared by the canvas's region effects.

#include <array>
#include <cstdint>

#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vemble::plat {

// The radii of three box passes whose spread matches a Gaussian of `sigma` (the usual
// ideal-width split).
std::array<int, 3> boxRadii(double sigma);

// A separable Gaussian blur of `sigma` pixels (kernel radius 3σ, edges clamped: the pixels
// beyond the edge repeat the edge), in place over rows of `stride` pixels.
void blurPixels(uint32_t* pixels, int width, int height, int stride, double sigma);
// The alpha of each pixel blurred by `sigma` pixels into `alpha` (width × height values, rows
// without gaps), edges clamped. Above a few pixels three box passes each way stand in for the
// Gaussian (within a few percent of its spread, and the same cost at any sigma). A soft shadow's
// mask goes through here.
void blurAlpha(const uint32_t* pixels, int width, int height, int stride, double sigma,
               uint8_t* alpha);
// Each pixel's straight colour through the matrix, in place.
void filterPixels(uint32_t* pixels, int width, int height, int stride,
                  const gfx::ColorMatrix& matrix);

// The same on whole images that hold pixels (σ in the image's pixels); other images come back
// unchanged.
Image blurred(const Image& image, double sigma);
Image filtered(const Image& image, const gfx::ColorMatrix& matrix);

}  // namespace vemble::plat
