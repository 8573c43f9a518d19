#include "platform/qt/TestAddress.h"

namespace plenix::platform {

std::optional<QUrl> loopbackTestAddress(const std::optional<std::string>& address)
{
    if (!address)
        return std::nullopt;
    const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1")
        || !url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace plenix::platform
