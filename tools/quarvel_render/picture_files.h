// Encoding pictures: PNG (opaque or with alpha), PPM, and the animated
// turntables (WebP through libwebp's animation encoder, APNG through zlib
// and libpng's chunk writer).
#pragma once

#include "picture.h"
#include "render_job.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One PNG in memory: 8-bit RGB, or RGBA when the picture has alpha.
bool EncodePng(const Picture& picture, std::vector<uint8_t>& bytes, std::string& error);

// A .png, .ppm (opaque only) or standard output; files are written whole
// through a temporary, so a failure leaves no partial file.
bool WritePicture(const std::string& path, OutputKind kind, const Picture& picture, std::string& error);

// Reads a PNG as 0xAARRGGBB pixels.
bool ReadPng(const std::string& path, Picture& picture, std::string& error);

// Frames collected one by one, the file written at the end.
class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;
    virtual bool Add(const Picture& frame, std::string& error) = 0;
    virtual bool Finish(const std::string& path, std::string& error) = 0;
};

// For OutputKind::WebP or OutputKind::Apng; frames of width x height.
std::unique_ptr<AnimationWriter> MakeAnimationWriter(OutputKind kind, int width, int height, int frames,
                                                     const RenderJob& job, std::string& error);
