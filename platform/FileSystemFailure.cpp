/*
 * Joins a refused path and the system's error text into one line, in either order.
 */
#include "platform/FileSystemFailure.h"

namespace plenix::platform {

std::string FileSystemFailure::description() const
{
    std::string text = code.message();
    text.append(": ").append(path);
    return text;
}

std::string FileSystemFailure::pathFirst() const
{
    std::string text = path;
    text.append(": ").append(code.message());
    return text;
}

} // namespace plenix::platform
