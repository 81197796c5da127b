// The regions the drawing tasks own: the rows of a band, the rectangle of
// (a row part of) a quarter. Every filler clips to one of them.
#pragma once

// Rows [ystart, yend): the region of a band model's task.
struct Band {
    int ystart, yend;
};

// The region of a quarter model's task; ends are exclusive.
struct ClipRect {
    int ystart, yend, xstart, xend;
};

// Band k of n holds rows [k H / n, (k + 1) H / n); with n = 2 these are the
// top and bottom halves.
Band BandFor(int k, int n, int viewHeight);

// Region k of n = 4 m (m >= 1) is a part of a quarter: quarter k / m
// (0 top left, 1 top right, 2 bottom left, 3 bottom right, split at W/2 and
// H/2), rows split into m bands. With n = 4 these are the four quarters.
ClipRect ClipRectFor(int k, int n, int viewWidth, int viewHeight);
