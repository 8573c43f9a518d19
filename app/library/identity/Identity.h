#pragma once

// The typed identities of the library, apart from the records' coding, so that layers below
// the records (the themes) can name a plenix without reaching up into them.

// <string> comes first: Qt's moc, reading this through a QObject's header, cannot parse
// <concepts> when that is the first standard header it meets.
#include <string>

#include "platform/Uuid.h"

#include <compare>
#include <cstddef>
#include <functional>

namespace plenix::library {

// Records name their identities with the platform's UUID.
using Uuid = platform::Uuid;

// Kind tags: types without values that keep identifiers of different kinds apart.
struct PlenixTag;
struct FrameTag;
struct HistoryTag;
struct ArtifactTag;
struct AssetTag;

// The typed identifier of everything the library keeps. Identities of different tags are
// different types: a frame identity cannot be passed, compared or stored as a plenix one.
template <class Tag>
struct Identity {
    Uuid rawValue;

    // A new identity takes a fresh random UUID.
    Identity()
        : rawValue(Uuid::random())
    {
    }
    explicit Identity(const Uuid& uuid)
        : rawValue(uuid)
    {
    }

    std::string text() const { return rawValue.text(); }

    friend bool operator==(const Identity&, const Identity&) = default;
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

using PlenixIdentity = Identity<PlenixTag>;
using FrameIdentity = Identity<FrameTag>;
using HistoryIdentity = Identity<HistoryTag>;
using ArtifactIdentity = Identity<ArtifactTag>;
using AssetIdentity = Identity<AssetTag>;

} // namespace plenix::library

template <class Tag>
struct std::hash<plenix::library::Identity<Tag>> {
    std::size_t operator()(const plenix::library::Identity<Tag>& identity) const noexcept
    {
        return std::hash<plenix::library::Uuid> {}(identity.rawValue);
    }
};
