/*
 * Declares Codec specializations for the stored record types, with one way in and two ways out:
 * decode checks a parsed JSON value and builds the record, encode builds a JSON value, and write
 * sends the record to a TextWriter without a JSON value in between. The bodies live in .cpp files,
 * so a signature changed here has to change there too.
 */
#pragma once

// Payload coders of every record; private to the records library.

#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/JSONCoding.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/RemoteResource.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/records/ViewerRestoration.h"

namespace plenix::library::coding {

// The body ends without a semicolon, because each use below supplies it.
#define PLENIX_RECORD_CODEC(Type)                                                                                      \
    template <>                                                                                                        \
    struct Codec<Type> {                                                                                               \
        static Decoded<Type> decode(const json& value, const Path& path);                                              \
        static Encoded encode(const Type& value, const Path& path);                                                    \
        static void write(TextWriter& writer, const Type& value);                                                      \
    }

PLENIX_RECORD_CODEC(CameraRecord);
PLENIX_RECORD_CODEC(PlenixRecord);
PLENIX_RECORD_CODEC(SavedBookmark);
PLENIX_RECORD_CODEC(RemoteResource);
PLENIX_RECORD_CODEC(MediaKind);
PLENIX_RECORD_CODEC(MediaSource);
PLENIX_RECORD_CODEC(FrameContent);
PLENIX_RECORD_CODEC(ViewerRestoration);
PLENIX_RECORD_CODEC(SavedPageCaption);
PLENIX_RECORD_CODEC(Placement);
PLENIX_RECORD_CODEC(FrameRecord);
PLENIX_RECORD_CODEC(HistoryEntry);

#undef PLENIX_RECORD_CODEC

// Spelled out without the macro, which would also declare encode and write; this projection can be
// read but not written.
template <>
struct Codec<SavedFrameMetadata> {
    static Decoded<SavedFrameMetadata> decode(const json& value, const Path& path);
};

} // namespace plenix::library::coding
