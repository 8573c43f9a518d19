/*
 * Brings error numbers into a known range and turns an error into a short text for logs.
 */
#include "app/downloads/files/DownloadFileError.h"

#include <cerrno>
#include <cstring>

namespace plenix::downloads {

DownloadFileError DownloadFileError::posixError(int number)
{
    // Zero needs its own test, since glibc has a name for it; so 0, negative and unknown numbers
    // all become EIO.
    if (number <= 0 || strerrorname_np(number) == nullptr)
        number = EIO;
    return {DownloadFileCode::posix, number};
}

std::string describe(const DownloadFileError& error)
{
    switch (error.code) {
    case DownloadFileCode::noSuchFile:
        return "no such file";
    case DownloadFileCode::readNoSuchFile:
        return "read: no such file";
    case DownloadFileCode::readNoPermission:
        return "read: no permission";
    case DownloadFileCode::readUnknown:
        return "read: unknown error";
    case DownloadFileCode::writeNoPermission:
        return "write: no permission";
    case DownloadFileCode::writeUnknown:
        return "write: unknown error";
    case DownloadFileCode::writeFileExists:
        return "write: file exists";
    case DownloadFileCode::bookmarkUnresolvable:
        return "the download folder choice cannot be resolved";
    case DownloadFileCode::cancelled:
        return "cancelled";
    case DownloadFileCode::posix:
        // Gives the symbol and then the system's text, so ENOENT reads "ENOENT: No such file or
        // directory" in the C locale.
        return std::string(strerrorname_np(error.number) ? strerrorname_np(error.number) : "EIO") + ": "
            + std::strerror(error.number);
    }
    // Reached only by a value outside the enumeration, as the switch has a case for each code.
    return "unknown";
}

} // namespace plenix::downloads
