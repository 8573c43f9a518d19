#include "app/pickup/QuickLookFixture.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace plenix::pickup {

std::optional<std::string> quickLookFixtureAddress(std::string_view sourceAddress, bool testMode)
{
    // Outside test mode no page of the machine may send the preview to a local server.
    if (!testMode)
        return std::nullopt;
    const QString text = QString::fromUtf8(sourceAddress.data(), static_cast<qsizetype>(sourceAddress.size()));
    // The scheme exactly as written: the parser lower-cases it.
    if (!text.startsWith(QLatin1String("http:")))
        return std::nullopt;
    const QUrl source(text, QUrl::StrictMode);
    if (!source.isValid() || source.port() != quickLookFixturePort)
        return std::nullopt;
    const QString host = source.host();
    if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1"))
        return std::nullopt;
    if (source.path() != QLatin1String("/quick-look.html")
        && !QUrlQuery(source).hasQueryItem(QStringLiteral("quickLookSource")))
        return std::nullopt;
    return source.resolved(QUrl(QStringLiteral("/quick-look.html"))).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace plenix::pickup
