/* The yardstick of the thumbnail benchmark: the same triangles drawn by
 * Mesa's software OpenGL (OSMesa over llvmpipe; LP_NUM_THREADS sets its
 * threads), colour and depth read back every frame, lit per face.
 *
 *     osmesa-frame MESH.bin WIDTH HEIGHT FRAMES
 *
 * MESH.bin: a uint32 triangle count, then 9 float32 per triangle. Prints
 * "osmesa median_ms=M" over the frames (the first, which compiles the
 * shaders, is not counted) and the count of covered pixels. */
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: osmesa-frame MESH.bin WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    const int width = atoi(argv[2]), height = atoi(argv[3]), frames = atoi(argv[4]);
    FILE* f = fopen(argv[1], "rb");
    uint32_t count = 0;
    if (!f || fread(&count, 4, 1, f) != 1 || count == 0 || count > (1u << 24) || width < 1 || height < 1
        || frames < 1) {
        fprintf(stderr, "osmesa-frame: cannot read %s\n", argv[1]);
        return 1;
    }
    float* positions = malloc((size_t)count * 9 * sizeof(float));
    float* normals = malloc((size_t)count * 9 * sizeof(float));
    if (!positions || !normals || fread(positions, sizeof(float) * 9, count, f) != count) {
        fprintf(stderr, "osmesa-frame: cannot read %s\n", argv[1]);
        return 1;
    }
    fclose(f);
    for (uint32_t t = 0; t < count; ++t) {
        const float* p = positions + 9 * t;
        const float e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float l = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k)
            n[k] = l > 0 ? n[k] / l : 0;
        for (int c = 0; c < 3; ++c)
            memcpy(normals + 9 * t + 3 * c, n, sizeof n);
    }
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, NULL);
    unsigned char* colour = malloc((size_t)width * height * 4);
    float* depth = malloc((size_t)width * height * sizeof(float));
    unsigned char* readback = malloc((size_t)width * height * 4);
    if (!context || !colour || !depth || !readback
        || !OSMesaMakeCurrent(context, colour, GL_UNSIGNED_BYTE, width, height)) {
        fprintf(stderr, "osmesa-frame: no OSMesa context\n");
        return 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.1, 1.1, -1.1 * height / width, 1.1 * height / width, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glNormalPointer(GL_FLOAT, 0, normals);
    double* ms = malloc(sizeof(double) * (size_t)frames);
    long covered = 0;
    for (int i = -1; i < frames; ++i) {
        const double t0 = now_ms();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glRotatef(30.0f + (float)i, 0, 1, 0);
        glRotatef(20.0f, 1, 0, 0);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(count * 3));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readback);
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
        const double t1 = now_ms();
        if (i >= 0)
            ms[i] = t1 - t0;
    }
    for (long p = 0; p < (long)width * height; ++p)
        covered += depth[p] < 1.0f;
    qsort(ms, (size_t)frames, sizeof(double), compare);
    const double median = frames % 2 ? ms[frames / 2] : 0.5 * (ms[frames / 2 - 1] + ms[frames / 2]);
    printf("osmesa median_ms=%.4f covered=%ld renderer=%s\n", median, covered, (const char*)glGetString(GL_RENDERER));
    OSMesaDestroyContext(context);
    return 0;
}
