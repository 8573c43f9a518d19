// The interface header compiled as C: the framework side may be written in C.
#include "sdk/loader/qvk_abi.h"

size_t qvkApiSizeFromC(void);
size_t qvkLastMemberOffsetFromC(void);
size_t qvkRuntimeInfoSizeFromC(void);

size_t qvkApiSizeFromC(void)
{
    return sizeof(QVKAPI);
}
size_t qvkLastMemberOffsetFromC(void)
{
    return offsetof(QVKAPI, plenix_extension_options);
}
size_t qvkRuntimeInfoSizeFromC(void)
{
    return sizeof(QVKRuntimeInfoV1);
}
