// Writing pictures: PNG (opaque or with alpha, through io/png_file), PPM,
// and the animated turntables (WebP through libwebp's animation encoder,
// APNG through zlib and libpng's chunk writer).
#pragma once

#include "picture.h"
#include "render_job.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Width x height pixels 0xAARRGGBB (the top byte unused without alpha) as a
// PNG, a PPM (opaque only) or a still WebP (lossless, or lossy of
// `webpQuality` 0..100), to the file `path` or for "-" to standard output.
// Files are written whole through a temporary, so a failure leaves no
// partial file; a symbolic link at `path` has its target written.
bool WritePixels(const std::string& path, OutputKind kind, const uint32_t* pixels, int width, int height,
                 bool alpha, int webpQuality, std::string& error);
bool WritePicture(const std::string& path, OutputKind kind, const Picture& picture, int webpQuality,
                  std::string& error);
// WritePixels in two steps: the file's bytes (the failure naming `path`), and
// the bytes written whole to `path`.
bool EncodePixels(const std::string& path, OutputKind kind, const uint32_t* pixels, int width, int height, bool alpha,
                  int webpQuality, std::vector<uint8_t>& bytes, std::string& error);
bool WriteEncoded(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Reads a PNG as 0xAARRGGBB pixels.
bool ReadPng(const std::string& path, Picture& picture, std::string& error);

// Frames collected one by one, the file written at the end.
class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;
    virtual bool Add(const Picture& frame, std::string& error) = 0;
    virtual bool Finish(std::string& error) = 0;
};

// The file `path` of OutputKind::WebP or OutputKind::Apng; frames of width x height.
std::unique_ptr<AnimationWriter> MakeAnimationWriter(const std::string& path, OutputKind kind, int width, int height,
                                                     int frames, const RenderJob& job, std::string& error);
