// Steps 6, 7 and 10 of the frame and the corner values: the object's
// vertices (and normals) into the view, the drag preview, the centring, and
// Mesh::ViewCorners for the models that walk per-vertex corners. Each step
// is written once, for a slice of the vertices, and every vertex is
// treated alone, so any split gives the bits of one pass.
#pragma once

struct FrameInputs;
struct FrameRecords;
struct ModelTraits;

// The x and y range of the placed view positions; `bounded` is false when
// one is NaN or beyond any view.
struct ViewBox {
    float x0, y0, x1, y1;
    bool bounded;
};

// Every step in one pass over slices of the vertices: for the models with
// nothing drawn between the steps. Gives the range the vertices were placed in.
ViewBox PrepareVertices(const FrameRecords& frame, const FrameInputs& in, const ModelTraits& traits);

// The same steps in model 0's order, its floor drawn between the two: the
// transforms (positions still around the origin), then the drag preview,
// the centring and the corners, which gives the range as PrepareVertices.
// With `shadows`, each slice's shadow points (ComputeShadowPoints) follow its transforms.
void TransformVertices(const FrameRecords& frame, const ModelTraits& traits, const FrameInputs* shadows = nullptr);
ViewBox PlaceVertices(const FrameRecords& frame, const FrameInputs& in, const ModelTraits& traits);

// The Bezier net on show through the scaled view matrix onto the view
// centre, into ViewState::ViewControlPoints.
void TransformControlPoints(const FrameRecords& frame);
