/*
 * Two adapters answer the questions of the thumbnail service and of the bookmark covers out of one
 * session. Each holds just a reference to that session and looks up its present state at every
 * call, so nothing here can go stale, but the session has to outlive both. Requests that change
 * something, such as a save or a published thumbnail, go straight on to the session or its bridge.
 * As nested classes they may use the session's private members.
 */
#pragma once

// The session as its tab thumbnails and bookmark covers see it. Private to the session.

#include "app/library/session/PlenixLibrarySession.h"

#include <algorithm>

namespace plenix::library {

class PlenixLibrarySession::ThumbnailHost final : public TabThumbnailHost {
public:
    explicit ThumbnailHost(PlenixLibrarySession& session)
        : m_session(session)
    {
    }

    std::optional<Identity<PlenixTag>> selectedPlenix() const override { return m_session.selected.peek(); }
    bool retired() const override { return m_session.retired.peek(); }
    bool isPrivate() const override { return m_session.isPrivate(); }
    // No dock model: no pressure.
    bool underPressure() const override
    {
        return m_session.m_bookmarksDock && m_session.m_bookmarksDock->underPressure();
    }
    std::shared_ptr<LibraryStoreActor> store() const override { return m_session.store(); }
    // Hands back a copy of the target, or none for a frame the session has no target for.
    std::optional<FrameTarget> frameTarget(const Identity<FrameTag>& frame) const override
    {
        const auto found = m_session.frames().frameTargets().find(frame);
        return found == m_session.frames().frameTargets().end() ? std::nullopt : std::optional(found->second);
    }
    // The pointer leads into the session's own record map, so use it at once and don't keep it
    // across changes to the records. Null when the target has no record.
    const FrameRecord* record(const FrameTarget& target) const override
    {
        const auto found = m_session.frames().records().find(target);
        return found == m_session.frames().records().end() ? nullptr : &found->second;
    }
    std::uint32_t thumbnailSize(std::uint64_t frame, std::uint64_t plenix, const std::string& address) override
    {
        return m_session.m_bridge->thumbnailSize(frame, plenix, address);
    }
    bool publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix, const std::string& address) override
    {
        return m_session.m_bridge->publishSavedThumbnail(pixels, width, height, frame, plenix, address);
    }
    bool recordPending(const Identity<FrameTag>& frame) const override
    {
        // The save queue is asked by key, and a frame's key is built from its raw identity value.
        return m_session.hasPending(m_session.recordKey(frame.rawValue));
    }
    bool persistenceFailed() const override { return m_session.persistenceError.peek().has_value(); }
    void save() override { m_session.save(); }

private:
    PlenixLibrarySession& m_session;
};

// The session as its bookmark covers see it.
class PlenixLibrarySession::CoverHost final : public BookmarkCoverHost {
public:
    explicit CoverHost(PlenixLibrarySession& session)
        : m_session(session)
    {
    }
    bool bookmarksPending() const override { return m_session.hasPending(SaveKey::bookmarks()); }
    std::shared_ptr<LibraryStoreActor> store() const override { return m_session.store(); }
    // The id and the address must both match: once an entry's saved address changes, a cover keyed
    // by the old address no longer counts as held.
    bool dockHolds(const BookmarkCoverKey& key) const override
    {
        if (!m_session.m_bookmarksDock)
            return false;
        // Entries keep their id as text, so the key's identity is turned into text once, before
        // the search.
        const std::string id = key.bookmark.uuidString();
        return std::ranges::any_of(m_session.m_bookmarksDock->entries(),
            [&](const BookmarkFixture& entry) { return entry.id == id && entry.savedURL == key.address; });
    }
    bool dockUnderPressure() const override
    {
        return m_session.m_bookmarksDock && m_session.m_bookmarksDock->underPressure();
    }

private:
    PlenixLibrarySession& m_session;
};

} // namespace plenix::library
