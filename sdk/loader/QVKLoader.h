#pragma once

#include "platform/Export.h"
#include "sdk/loader/qvk_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Binds all 99 exports of the framework behind framework_handle (a dlopen
// handle) into *api, or none: 0 when every name resolved, -1 otherwise. On
// failure, when error is not null and error_size is not 0, error receives one
// NUL-terminated message cut to error_size - 1 bytes. A null handle or table
// leaves *api untouched; a missing export leaves it all null.
PLENIX_EXPORT int QVKLoadAPIFromHandle(const void* framework_handle, QVKAPI* api, char* error, size_t error_size);

#ifdef __cplusplus
}
#endif
