// Model 0's textured backdrop and the object's shadow on it.
#pragma once

#include "raster/screen_vertex.h"
#include "base/types.h"

#include "raster/regions.h"

struct FrameInputs;
struct Lights;

// Paints the floor over the whole view at depth 5500 and darkens the
// shadow, once per pixel, computing the shadow points itself. Runs on one
// thread while ViewPositions are still centred on the origin.
void DrawFloorAndShadows(const FrameInputs& in);

// Where the shadow of view point p (centred on the origin) falls on the
// floor, in view pixels: p through the ShadowMatrix built from the direction
// of p from the SpotLight and the ShadowLight, rounded, moved by (W/2, H/2)
// and saturated to 16 bits.
ScreenVertex ShadowPoint(const Lights& lights, Float3 p, int viewWidth, int viewHeight);

// How a band's floor is had in this frame.
enum class FloorSource : uint8_t {
    Draw,           // drawn from the Texture
    DrawAndKeep,    // drawn, and its rows kept for later frames
    Kept,           // copied from the kept rows: the Texture is the one they were drawn from, and the
                    // depth buffer holds the clear value (as after the frame's clears)
};

// The same for the rows of `band` only: tasks owning disjoint bands that
// cover the view together draw what one DrawFloorAndShadows call draws. The
// faces' shadow corners are looked up in Mesh::ViewCorners, which
// ComputeShadowPoints must have filled for this frame. With DrawAndKeep,
// false when the drawn rows are not the floor a Kept frame would copy.
bool DrawFloorAndShadowsBand(const FrameInputs& in, Band band, FloorSource source = FloorSource::Draw);

// The marking split by faces instead: each task marks the whole shadows
// of a range of faces into a set of marks of its own, and each band joins
// the sets' rows before its floor. ShadowMarkSetsFor gives how many sets
// (up to `wanted`, at least 1) fit in the shadow mask's reserve beside a
// kept floor; the sets' bands are cleared first. Face ranges covering the
// mesh and bands covering the view draw what DrawFloorAndShadows draws.
int ShadowMarkSetsFor(int viewWidth, int viewHeight, int wanted);
void ClearShadowMarkSets(const FrameInputs& in, Band band, int sets);
void MarkShadowFacesInSet(const FrameInputs& in, int set, int32_t first, int32_t end);
bool DrawFloorBandFromSets(const FrameInputs& in, Band band, int sets, FloorSource source);
// The floor and darkening of a band whose marks (set 0) are made.
bool DrawFloorBand(const FrameInputs& in, Band band, FloorSource source);

// The floor drawn by the face drawing's bands, after the vertices are
// placed: each set first cleared whole and marked with a range of faces;
// then each band joins the sets' rows and draws its floor as
// DrawFloorBand does, or, given `redo`, over a picture that holds the
// floor the last frame drew everywhere but in `redo` (with the Texture
// unchanged): only `redo` and the pixels whose mark changed are drawn.
// Either way the band's marks are kept for the next frame's comparison.
void MarkShadowSet(const FrameInputs& in, int set, int32_t first, int32_t end);
bool DrawFloorBandOver(const FrameInputs& in, Band band, int sets, FloorSource source, const ClipRect* redo);

// ShadowPoint of vertices [first, end) into their ViewCorners entries.
void ComputeShadowPoints(const FrameInputs& in, int32_t first, int32_t end);

// Whether the view is large enough for the floor to be kept in the shadow
// mask's reserve, after the marks.
bool FloorFitsInShadowMask(int viewWidth, int viewHeight);
// Slice k of n of the Texture against the copy kept with the floor; and the
// copy of that slice taken. Slices of one n cover the Texture.
bool KeptTextureSliceMatches(const FrameInputs& in, int k, int n);
void KeepTextureSlice(const FrameInputs& in, int k, int n);
