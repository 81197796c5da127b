// The regions the drawing workers own: the rows of a band worker, the
// rectangle of a quarter worker. Every filler clips to one of them.
#pragma once

// Rows [ystart, yend) of a worker of the two-worker models.
struct Band {
    int ystart, yend;
};

// The region of a worker of the four-worker models; ends are exclusive.
struct ClipRect {
    int ystart, yend, xstart, xend;
};

// Worker k of n draws rows [k H / n, (k + 1) H / n); with n = 2 these are the
// top and bottom halves.
Band BandFor(int k, int n, int viewHeight);

// Worker k of n = 4 m (m >= 1) draws a part of a quarter: quarter k / m
// (0 top left, 1 top right, 2 bottom left, 3 bottom right, split at W/2 and
// H/2), rows split into m bands. With n = 4 these are the four quarters.
ClipRect ClipRectFor(int k, int n, int viewWidth, int viewHeight);
