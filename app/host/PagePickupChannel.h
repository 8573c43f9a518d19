#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace plenix::host {

class ChromiumViewportClip;
class PlenixChromiumPage;

// The page's side of pickups: a script in its own world watches drags begin on images and links
// and reports them over a web channel to this object, which asks the page's viewport clip. The
// page only reports; the clip lifts nothing the user did not press on.
class PagePickupChannel final : public QObject {
    Q_OBJECT
public:
    explicit PagePickupChannel(ChromiumViewportClip* clip, QObject* parent = nullptr);

    // Installs the channel and its script on the adapter's engine view for the documents it
    // creates, and with `currentToo` in the one it shows; false when the page's view is not an
    // engine view.
    enum class Documents { next, currentToo };
    static bool install(PlenixChromiumPage& adapter, Documents documents = Documents::next);

    // The largest image the page may hand over with a pickup.
    static constexpr qsizetype largestImageURL = 48 * 1024 * 1024;

    // Answers whether the pickup began.
    // The image's box in the page's view, and its bytes as a PNG data address when the page may
    // read them.
    // The pointer went onto or off an image or a link of the page.
    Q_INVOKABLE void hoverLiftable(bool over);
    Q_INVOKABLE bool beginImagePickup(const QString& source, double gripX, double gripY, double left, double top,
                                      double width, double height, const QString& pngURL);
    Q_INVOKABLE bool beginLinkPickup(const QString& address, double gripX, double gripY);
    // A link held for its preview, with its box in the page's view; true when the window
    // previews it.
    Q_INVOKABLE bool previewLink(const QString& address, double left, double top, double width, double height);
    // The link dragged out of the clip's page is no longer named by `token`.
    static void endLinkDrag(ChromiumViewportClip* clip, quint64 token);
    // The address of a link the page lifted, by its token.
    QString linkAddress(quint64 token) const;

private:
    QPointer<ChromiumViewportClip> m_clip;
    quint64 m_lastToken = 0;
    QString m_lastLink;
};

} // namespace plenix::host
