// The picture a job writes: the view cropped to the asked size, with the
// background colour or transparency where nothing was drawn.
#pragma once

#include <cstdint>
#include <vector>

struct Program;
struct RenderJob;

struct Picture {
    int width = 0, height = 0;
    bool alpha = false;              // false: every pixel opaque
    std::vector<uint32_t> pixels;    // 0xAARRGGBB, rows top to bottom
};

// The crop of the view a --size picture takes: the view is at most 3 columns
// wider and 1 row higher, and the picture is its centre. With --antialias N
// the crop is N times the size, the samples of the picture.
struct PictureCrop {
    int x0 = 0, y0 = 0, width = 0, height = 0;
};
PictureCrop CropFor(const Program& program, const RenderJob& job);

// Whether each view pixel was written by a face, line, point or model 0's
// floor in the last frame: its depth is no longer the clear value (models
// that draw no depth: its colour is no longer the cleared black).
std::vector<uint8_t> DrawnPixels(const Program& program);

// Each n x n block of samples averaged into one pixel: alpha as the mean,
// colour as the alpha-weighted mean (rounded to nearest).
void DownsamplePicture(Picture& picture, int n);

// The last frame as the job's picture (the --antialias samples averaged).
void CapturePicture(const Program& program, const RenderJob& job, Picture& picture);

// The zoom at which the bounding sphere about the origin (where the view
// turns it) of the fitted vertices the faces use fits a width x height picture.
float FitZoom(const Program& program, int width, int height);
