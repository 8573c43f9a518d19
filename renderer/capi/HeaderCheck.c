/* Compiles the interface header as C, so that a C caller sees the same layout
 * the C++ side asserts. */
#include "renderer/capi/plenix.h"
