/*
 * Keeps a saved frame's cover picture together with the artifact and page document it was read
 * for, and lets at most one read fill it. A read goes from readCover through the caller's reader
 * to completeRead, which takes the answer only while its token is still the current one.
 * cancelRead is the common end of a read, whether it answered, failed to start or was cancelled,
 * and it releases whoever waits in finishCurrentRead. bindFirstPage replaces or clears a stored
 * origin that has no page document yet, as long as no cover is held.
 */
#include "app/bookmarks/SavedFrameArtwork.h"

#include "platform/MainThread.h"
#include "platform/TextFolding.h"

namespace plenix::bookmarks {

bool operator==(const SavedFrameArtwork::Origin& a, const SavedFrameArtwork::Origin& b)
{
    return a.library == b.library && a.plenix == b.plenix && a.frame == b.frame && a.artifact == b.artifact
        && a.document == b.document && platform::composedText(a.address) == platform::composedText(b.address);
}

bool SavedFrameArtwork::Origin::accepts(const Origin& fresh) const
{
    if (*this == fresh)
        return true;
    if (!document || document->generation != 0)
        return false;
    // With page P stored at generation 0, a fresh P at generation 1 passes when the rest is equal;
    // generation 2 or another page does not.
    Origin successor = *this;
    successor.document = Document {frame, document->page, 1};
    return successor == fresh;
}

std::shared_ptr<SavedFrameArtwork> SavedFrameArtwork::create(library::FrameIdentity source, std::string address,
    std::optional<Origin> origin)
{
    std::shared_ptr<SavedFrameArtwork> artwork(new SavedFrameArtwork(std::move(source), std::move(address)));
    artwork->bookmarkOrigin.set(std::move(origin));
    return artwork;
}

SavedFrameArtwork::SavedFrameArtwork(library::FrameIdentity source, std::string address)
    : m_source(std::move(source))
    , m_address(std::move(address))
{
}

ArtworkImage SavedFrameArtwork::coverFor(const library::ArtifactIdentity& artifact,
    const std::optional<Document>& document) const
{
    const auto& held = m_coverArtifact.get();
    if (!held || *held != artifact)
        return nullptr;
    // Without a document the artifact alone decides, whichever document the cover was read for.
    if (document) {
        const auto& from = m_coverDocument.get();
        if (!from || *from != *document)
            return nullptr;
    }
    return cover.get();
}

void SavedFrameArtwork::readCover(const std::optional<library::ArtifactIdentity>& artifact,
    const std::optional<Document>& document, std::function<void(const ArtworkImage&)> didAccept, const Reader& reader)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (cover.peek() || m_readID || !reader)
        return;
    const auto token = library::Uuid::random();
    // Set before the reader runs: a reader may answer before it returns.
    m_readID = token;
    std::weak_ptr<SavedFrameArtwork> weak = weak_from_this();
    const bool started =
        reader([weak, token, artifact, document, didAccept = std::move(didAccept)](ArtworkImage image) {
            if (const auto self = weak.lock())
                self->completeRead(token, artifact, document, didAccept, std::move(image));
        });
    // The reader may already have answered, and its callback may have begun another read; the
    // token check keeps a false result from ending that one.
    if (!started && m_readID == token)
        cancelRead();
}

void SavedFrameArtwork::completeRead(const library::Uuid& token,
    const std::optional<library::ArtifactIdentity>& artifact, const std::optional<Document>& document,
    const std::function<void(const ArtworkImage&)>& didAccept, ArtworkImage image)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_readID != token)
        return;
    // Waiters run here, before the cover is set, and on an empty answer too.
    cancelRead();
    if (!image)
        return;
    m_coverArtifact.set(artifact);
    m_coverDocument.set(document);
    cover.set(image);
    if (didAccept)
        didAccept(image);
}

void SavedFrameArtwork::cancelRead()
{
    // Both fields are emptied before the waiter is called, so it can start a read or wait again
    // without touching the state of the ended one.
    m_readID.reset();
    if (auto waiter = std::exchange(m_quitWaiter, nullptr))
        waiter();
}

void SavedFrameArtwork::finishCurrentRead(std::function<void()> done)
{
    if (!done)
        return;
    if (!m_readID) {
        done();
        return;
    }
    if (auto earlier = std::exchange(m_quitWaiter, nullptr)) {
        m_quitWaiter = [earlier = std::move(earlier), done = std::move(done)] {
            earlier();
            done();
        };
        return;
    }
    m_quitWaiter = std::move(done);
}

void SavedFrameArtwork::bindFirstPage(const Origin& origin)
{
    if (cover.peek())
        return;
    const auto& stored = bookmarkOrigin.peek();
    if (!stored || stored->document || !origin.document)
        return;
    // An origin from another session, plenix or frame changes nothing, while another artifact or
    // address on the same frame clears the stored origin below.
    if (stored->library != origin.library || stored->plenix != origin.plenix || stored->frame != origin.frame)
        return;
    // A read begun before the page was known must not deliver its cover once the origin has
    // changed.
    cancelRead();
    // The same thumbnail key: the frame, its artifact and its address.
    const bool sameContent = stored->frame == origin.frame && stored->artifact == origin.artifact
        && platform::composedText(stored->address) == platform::composedText(origin.address);
    bookmarkOrigin.set(sameContent ? std::optional<Origin>(origin) : std::nullopt);
}

} // namespace plenix::bookmarks
