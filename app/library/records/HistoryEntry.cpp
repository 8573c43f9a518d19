/*
 * Reads and writes one entry of a frame's history. The entry carries its own content and
 * restoration, coded by the same codecs a frame record uses, so a change to the stored form of
 * either reaches history payloads too. encode and write give the same eight fields and have to
 * stay in step with decode.
 */
#include "app/library/records/HistoryEntry.h"

#include "app/library/records/Codecs.h"

namespace plenix::library::coding {

Decoded<HistoryEntry> Codec<HistoryEntry>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(id, object->required<Identity<HistoryTag>>("id"));
    PLENIX_TRY(frame, object->required<Identity<FrameTag>>("frame"));
    PLENIX_TRY(artifact, object->required<Identity<ArtifactTag>>("artifact"));
    PLENIX_TRY(title, object->required<std::string>("title"));
    PLENIX_TRY(content, object->required<FrameContent>("content"));
    PLENIX_TRY(restoration, object->required<ViewerRestoration>("restoration"));
    // order is signed, so negative values read back; 2.0 is accepted as 2, and 2.5 fails the whole
    // decode.
    PLENIX_TRY(order, object->required<std::int64_t>("order"));
    // An absent reloadable stays empty instead of becoming false.
    PLENIX_TRY(reloadable, object->optional<bool>("reloadable"));
    return HistoryEntry {.id = *id,
        .frame = *frame,
        .artifact = *artifact,
        .title = std::move(*title),
        .content = std::move(*content),
        .restoration = std::move(*restoration),
        .order = *order,
        .reloadable = *reloadable};
}

Encoded Codec<HistoryEntry>::encode(const HistoryEntry& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("id", value.id);
    writer.required("frame", value.frame);
    writer.required("artifact", value.artifact);
    writer.required("title", value.title);
    writer.required("content", value.content);
    writer.required("restoration", value.restoration);
    writer.required("order", value.order);
    writer.optional("reloadable", value.reloadable);
    return writer.finish();
}

void Codec<HistoryEntry>::write(TextWriter& writer, const HistoryEntry& value)
{
    TextObject object(writer);
    object.required("artifact", value.artifact);
    object.required("content", value.content);
    object.required("frame", value.frame);
    object.required("id", value.id);
    object.required("order", value.order);
    // reloadable stands before restoration because l sorts before s in the third byte.
    object.optional("reloadable", value.reloadable);
    object.required("restoration", value.restoration);
    object.required("title", value.title);
}

} // namespace plenix::library::coding
