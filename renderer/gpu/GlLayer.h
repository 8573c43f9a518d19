#pragma once

// What the native plenix view hands to plenix_create (and plenix_add_child) as its "layer"
// on Linux: the renderer links no toolkit, so the view lends its GL context through these
// functions. The record must outlive the renderer. Every export that touches the GPU
// (plenix_create, plenix_add_child, plenix_draw, plenix_shutdown, plenix_destroy) needs the
// view's context current: inside initializeGL or paintGL, or after makeCurrent. The others
// (configure, statistics, needs-service, copies) make no GL call.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlenixGlLayer {
    /* Resolves a GL entry point by name, e.g. QOpenGLContext::currentContext()->getProcAddress. */
    void* (*resolve)(const char* name);
    /* The framebuffer that presenting draws into (the widget's default framebuffer object). */
    uint32_t (*framebuffer)(void* host);
    /* Its size in pixels. */
    void (*framebuffer_size)(void* host, uint32_t* width, uint32_t* height);
    /* Passed back to the functions above; plenix_device hands it out as the native device. */
    void* host;
} PlenixGlLayer;

#ifdef __cplusplus
} /* extern "C" */
#endif
