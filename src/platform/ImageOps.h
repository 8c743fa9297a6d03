#pragma once

// Image processing on 32-bit premultiplied ARGB pixels: pure code that runs on any thread (strip
// renders run off the main thread), shared by the painter's effects and the covers.

#include <array>
#include <cstdint>

#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vemble::plat {

// The one blur of the program's pictures (the canvas's blur and frost, soft shadows, the shadows
// of panels and layers, the covers' strips and the shadows round their holes): a Gaussian of
// `sigma` pixels over premultiplied ARGB, in place over rows of `stride` pixels, the edges clamped
// (the pixels beyond the edge repeat it). Below kBoxSigma pixels it is the Gaussian's own kernel
// (radius 3σ), where a few boxes render it too coarsely; from there on three box passes each way
// whose variance adds up to σ² stand in for it (within a few percent of its spread), at the same
// cost whatever the sigma. Only what lies within the blur's reach of a pixel that holds
// something is worked on, and a picture of one colour is left as it is.
inline constexpr double kBoxSigma = 3;
void blur(uint32_t* pixels, int width, int height, int stride, double sigma);
// The widths of the three boxes standing in for a Gaussian of `sigma` (odd, at least 1).
std::array<int, 3> blurBoxes(double sigma);
// Each pixel's straight colour through the matrix, in place.
void filterPixels(uint32_t* pixels, int width, int height, int stride,
                  const gfx::ColorMatrix& matrix);

// The same on whole images that hold pixels (σ in the image's pixels); other images come back
// unchanged.
Image blurred(const Image& image, double sigma);
Image filtered(const Image& image, const gfx::ColorMatrix& matrix);

}  // namespace vemble::plat
