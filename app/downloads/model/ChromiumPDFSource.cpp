#include "app/downloads/model/ChromiumPDFSource.h"

#include "platform/MainThread.h"

#include <algorithm>
#include <utility>

namespace plenix::downloads {

void ChromiumPDFSource::Reply::finish(std::optional<PDFBytes> bytes)
{
    BlockDone done = std::exchange(m_done, nullptr);
    if (!done)
        return;
    if (m_cancelled)
        done(std::unexpected(PDFBlockError::cancelled));
    else if (!bytes || bytes->size() != m_count)
        done(std::unexpected(PDFBlockError::corrupt));
    else
        done(std::move(*bytes));
}

void ChromiumPDFSource::Reply::cancel()
{
    if (!m_done)
        return;
    m_cancelled = true;
    finish(std::nullopt);
}

std::shared_ptr<ChromiumPDFSource::Reply> ChromiumPDFSource::block(std::uint32_t offset, BlockDone done) const
{
    PLENIX_ASSERT_MAIN_THREAD();
    // An offset past the end asks for a range the document does not have.
    const std::uint32_t remaining = offset <= m_length ? m_length - offset : 0;
    const std::uint32_t count = std::min(remaining, largestBlock);
    auto reply = std::make_shared<Reply>(count, std::move(done));
    if (offset > m_length || !m_read) {
        reply->finish(std::nullopt);
        return reply;
    }
    // The engine may answer late, after the reader gave up: it then finds the reply finished.
    m_read(offset, count, [reply](std::optional<PDFBytes> bytes) { reply->finish(std::move(bytes)); });
    return reply;
}

} // namespace plenix::downloads
