#pragma once

// The artwork of one saved frame: its page's favicon, a distinct bookmark icon and a cover
// picture kept together with the content it was taken from. The holder does no input or
// output itself: its caller hands it a reader, at most one read runs at a time, and the answer
// of a read that was cancelled or replaced meanwhile is thrown away. Shared by reference
// between entry values; main thread only.

#include "app/commandbar/CommandBarValues.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/Identity.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::bookmarks {

// Images are shared and never copied; two are equal when they are the same object.
using ArtworkImage = std::shared_ptr<const QImage>;
using Document = commandbar::CommandBarVisit::Document;

class SavedFrameArtwork : public std::enable_shared_from_this<SavedFrameArtwork> {
public:
    // The content a bookmark's cover may be read from.
    struct Origin {
        // The library session that described the frame, compared by identity only.
        const void* library = nullptr;
        ::plenix::library::PlenixIdentity plenix;
        ::plenix::library::FrameIdentity frame;
        ::plenix::library::ArtifactIdentity artifact;
        std::string address;
        std::optional<Document> document;

        // Whether this stored origin takes a freshly computed one: an equal one, or the first
        // document generation after a page that was still at generation 0.
        [[nodiscard]] bool accepts(const Origin& fresh) const;

        // Addresses compare by canonical equivalence.
        friend bool operator==(const Origin& a, const Origin& b);
    };

    // Starts a read that answers through the completion, now or later on the main thread;
    // false when it could not start.
    using Reader = std::function<bool(std::function<void(ArtworkImage)> completion)>;

    [[nodiscard]] static std::shared_ptr<SavedFrameArtwork> create(library::FrameIdentity source, std::string address,
        std::optional<Origin> bookmarkOrigin);

    const library::FrameIdentity& source() const { return m_source; }
    const std::string& address() const { return m_address; }

    library::Observable<std::optional<Origin>> bookmarkOrigin;
    library::Observable<ArtworkImage> favicon;
    library::Observable<ArtworkImage> bookmarkIcon;
    library::Observable<ArtworkImage> cover;

    // The held cover, only when it was read for exactly that artifact (and document, when one
    // is given).
    [[nodiscard]] ArtworkImage coverFor(const library::ArtifactIdentity& artifact,
        const std::optional<Document>& document) const;
    // Starts one read unless a cover is held or a read is under way.
    void readCover(const std::optional<library::ArtifactIdentity>& artifact, const std::optional<Document>& document,
        std::function<void(const ArtworkImage&)> didAccept, const Reader& reader);
    // Ends the read under way, if any; its later answer is ignored.
    void cancelRead();
    // Runs `done` at once when no read is under way, else when it ends.
    void finishCurrentRead(std::function<void()> done);
    // Takes an origin that carries a page document for an origin that has none.
    void bindFirstPage(const Origin& origin);
    bool reading() const { return m_readID.has_value(); }

private:
    SavedFrameArtwork(library::FrameIdentity source, std::string address);
    void completeRead(const library::Uuid& token, const std::optional<library::ArtifactIdentity>& artifact,
        const std::optional<Document>& document, const std::function<void(const ArtworkImage&)>& didAccept,
        ArtworkImage image);

    const library::FrameIdentity m_source;
    const std::string m_address;
    library::Observable<std::optional<library::ArtifactIdentity>> m_coverArtifact;
    library::Observable<std::optional<Document>> m_coverDocument;
    std::optional<library::Uuid> m_readID;
    // Whoever waits in finishCurrentRead; later waiters are chained behind the first.
    std::function<void()> m_quitWaiter;
};

} // namespace plenix::bookmarks
