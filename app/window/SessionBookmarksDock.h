/*
 * Puts one BookmarksDockSession behind two interfaces. The outer class answers the window model,
 * and the nested LibraryFace answers the library session; the window reaches the second through
 * libraryModel(). Both work on the same m_session, so membership applied from the library and
 * bookmarks added by the window end up in one place. Neither face keeps bookmark state of its own.
 */
#pragma once

// The window's bookmarks dock over the dock session: what the window model asks of its dock,
// and the face the window's library session fills from the library and saves through.

#include "app/bookmarks/BookmarksDockSession.h"
#include "app/window/WindowServices.h"

#include <memory>

namespace plenix::window {

class SessionBookmarksDock final : public WindowBookmarksDock {
public:
    SessionBookmarksDock(BookmarkFixtureSet fixtures, std::size_t capacity);

    bookmarks::BookmarksDockSession& session() { return m_session; }

    bool editsSuspended() const override { return m_session.editsSuspended.peek(); }
    void setEditsSuspended(bool suspended) override { m_session.editsSuspended.set(suspended); }
    void setArtworkPressure(bool underPressure) override { m_session.setArtworkPressure(underPressure); }
    std::vector<DockBookmark> entries() const override;
    const library::ObservableBase* observedEntries() const override { return &m_session.observedEntries(); }
    void setDidCapture(std::function<void(const BookmarkCoverKey&, const QImage&)> captured) override;
    void setDidAdmit(std::function<void(const DockBookmark&)> admitted) override;
    void finishCoverReads(std::function<void()> completion) override;
    Addition add(const library::FrameNavigationFixture& tab, const library::Uuid& identity,
        std::shared_ptr<bookmarks::SavedFrameArtwork> artwork = nullptr) override;
    std::optional<bookmarks::BookmarkFixture> entry(const std::string& id, const std::string& address) const override
    {
        return m_session.bookmark(id, address);
    }
    // The reader's bool tells whether a read was started; false means its completion will not be
    // called.
    void readCover(const bookmarks::BookmarkFixture& bookmark, const bookmarks::SavedFrameArtwork::Origin& fresh,
        std::function<bool()> isCurrent,
        std::function<bool(std::function<void(bookmarks::ArtworkImage)>)> reader) override
    {
        m_session.readCover(bookmark, fresh, std::move(isCurrent), std::move(reader));
    }
    void stopUndo() override { m_session.stopUndo(); }
    // Points into this dock, so it must not be used after the dock is destroyed.
    library::BookmarksDockModel* libraryModel() override { return &m_library; }

private:
    // A separate class is needed because both interfaces declare entries() const with different
    // return types, which one class could not override together.
    class LibraryFace final : public library::BookmarksDockModel {
    public:
        explicit LibraryFace(bookmarks::BookmarksDockSession& session)
            : m_session(session)
        {
        }
        std::vector<library::BookmarkFixture> entries() const override;
        void applyMembership(const std::vector<library::SavedBookmark>& saved) override
        {
            m_session.applyMembership(saved);
        }
        bool underPressure() const override { return m_session.underPressure.peek(); }
        void setBookmarkIcon(const QImage& icon, const std::string& address,
            const library::FrameIdentity& from) override;
        void setSaveMembership(std::function<void(const std::vector<library::SavedBookmark>&)> save) override
        {
            // The session has one saveMembership slot, so setting it again replaces the earlier
            // callback.
            m_session.saveMembership = std::move(save);
        }
        void setEntriesChanged(std::function<void(const std::vector<library::BookmarkFixture>&)> changed) override;
        std::vector<library::Uuid> undoCoverIDs() const override { return m_session.undoCoverIDs(); }

    private:
        bookmarks::BookmarksDockSession& m_session;
    };

    // Declared before m_library, which refers to it: members are built in this order and destroyed
    // in reverse, so the face never outlives its session.
    bookmarks::BookmarksDockSession m_session;
    LibraryFace m_library;
};

} // namespace plenix::window
