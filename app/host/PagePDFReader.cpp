// A PDF the page's view reports: the engine hands an open file without a name, and the clip
// reads byte ranges of it for the document's viewer until the last reader goes.

#include "app/host/HostLog.h"
#include "app/host/PageEdge.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QUrl>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace plenix::host {

namespace {

// The fetched document, open and nameless; closed with the last reader.
struct FetchedPDF {
    explicit FetchedPDF(int descriptor)
        : descriptor(descriptor)
    {
    }
    ~FetchedPDF() { ::close(descriptor); }
    FetchedPDF(const FetchedPDF&) = delete;
    FetchedPDF& operator=(const FetchedPDF&) = delete;
    const int descriptor;
};

std::optional<std::vector<std::uint8_t>> readRange(const FetchedPDF& file, std::uint32_t offset, std::uint32_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t read = ::pread(file.descriptor, bytes.data() + done, count - done, off_t(offset) + off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(read);
    }
    return bytes;
}

} // namespace

void ChromiumViewportClip::plenixLoadedPDF(const QString& address, int descriptor, quint32 length)
{
    if (descriptor < 0)
        return;
    auto file = std::make_shared<FetchedPDF>(descriptor);
    if (!loadedPDF)
        return;
    const std::string text = address.toStdString();
    hostLog().debug("The page shows a PDF of " + std::to_string(length) + " bytes");
    loadedPDF(text, text, length,
        [file](std::uint32_t offset, std::uint32_t count,
            std::function<void(std::optional<std::vector<std::uint8_t>>)> done) {
        // Answered from the event loop, as the engine answers its reads.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [file, offset, count, done = std::move(done)] { done(readRange(*file, offset, count)); },
            Qt::QueuedConnection);
    });
}

} // namespace plenix::host
