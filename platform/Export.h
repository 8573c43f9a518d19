#pragma once

// Marks a C function that the client library exports; everything else is hidden.
#define PLENIX_EXPORT __attribute__((visibility("default")))
