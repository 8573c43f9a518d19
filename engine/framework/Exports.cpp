// The framework's 99 C exports, each forwarding to the engine function of its
// member name, generated from the one list every side shares.

#include "engine/framework/Engine.h"

#define QVK_ENGINE_EXPORT(index, member, export_name, result, parameters, arguments)                                  \
    extern "C" __attribute__((visibility("default"))) result export_name parameters                                    \
    {                                                                                                                  \
        return plenix::engine::member arguments;                                                                       \
    }
QVK_EXPORTS(QVK_ENGINE_EXPORT)
#undef QVK_ENGINE_EXPORT
