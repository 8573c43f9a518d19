/*
 * Converts saved frames, with their placement and page caption, between records and payloads. One
 * payload serves two readers: the metadata decode takes only the descriptive fields, and the frame
 * decode runs it first and then adds placement, viewer restoration and the remaining optional
 * fields. The encode and write functions cover the same fields, so a new one has to be added to
 * the struct, decode, encode and write together.
 */
#include "app/library/records/FrameRecord.h"

#include "app/library/records/Codecs.h"

namespace plenix::library::coding {

Decoded<SavedPageCaption> Codec<SavedPageCaption>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(address, object->required<std::string>("address"));
    PLENIX_TRY(title, object->required<std::string>("title"));
    return SavedPageCaption {.address = std::move(*address), .title = std::move(*title)};
}

Encoded Codec<SavedPageCaption>::encode(const SavedPageCaption& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("address", value.address);
    writer.required("title", value.title);
    return writer.finish();
}

Decoded<Placement> Codec<Placement>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(x, object->required<double>("x"));
    PLENIX_TRY(y, object->required<double>("y"));
    PLENIX_TRY(width, object->required<double>("width"));
    PLENIX_TRY(height, object->required<double>("height"));
    // An integer here is read as 64 bits, not through a double, so a large value keeps its last
    // digit: 9007199254740993 would become 9007199254740992 as a double. A negative or fractional
    // stacking fails the decode.
    PLENIX_TRY(stacking, object->required<std::uint64_t>("stacking"));
    return Placement {.x = *x, .y = *y, .width = *width, .height = *height, .stacking = *stacking};
}

Encoded Codec<Placement>::encode(const Placement& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("x", value.x);
    writer.required("y", value.y);
    writer.required("width", value.width);
    writer.required("height", value.height);
    writer.required("stacking", value.stacking);
    return writer.finish();
}

Decoded<FrameRecord> Codec<FrameRecord>::decode(const json& value, const Path& path)
{
    // The descriptive fields read exactly as the metadata projection reads them, so a
    // payload that reads as a frame record always reads as metadata too.
    PLENIX_TRY(metadata, Codec<SavedFrameMetadata>::decode(value, path));
    // This open needs no check: the metadata decode has just opened the same value with success,
    // so object can be dereferenced at once. Moving this line above the metadata decode would
    // break that.
    const auto object = ObjectReader::open(value, path);
    PLENIX_TRY(placement, object->required<Placement>("placement"));
    PLENIX_TRY(restoration, object->required<ViewerRestoration>("restoration"));
    PLENIX_TRY(historyEntry, object->optional<Identity<HistoryTag>>("historyEntry"));
    PLENIX_TRY(sizedImageAsset, object->optional<Identity<AssetTag>>("sizedImageAsset"));
    // Absent and false stay distinct, so a record saved without the key does not turn into one
    // that says false.
    PLENIX_TRY(keepsBranchTidy, object->optional<bool>("keepsBranchTidy"));
    return FrameRecord {
        .id = metadata->id,
        .plenix = metadata->plenix,
        .artifact = metadata->artifact,
        .name = std::move(metadata->name),
        .content = std::move(metadata->content),
        .placement = *placement,
        .restoration = *restoration,
        .historyEntry = *historyEntry,
        .webpageCaption = std::move(metadata->webpageCaption),
        .sizedImageAsset = *sizedImageAsset,
        .archivedAt = metadata->archivedAt,
        .keepsBranchTidy = *keepsBranchTidy,
    };
}

Encoded Codec<FrameRecord>::encode(const FrameRecord& value, const Path& path)
{
    // The writer holds back a field's error and hands it out in finish(), so the calls in between
    // need no check.
    ObjectWriter writer(path);
    writer.required("id", value.id);
    writer.required("plenix", value.plenix);
    writer.required("artifact", value.artifact);
    writer.required("name", value.name);
    writer.required("content", value.content);
    writer.required("placement", value.placement);
    writer.required("restoration", value.restoration);
    writer.optional("historyEntry", value.historyEntry);
    writer.optional("webpageCaption", value.webpageCaption);
    writer.optional("sizedImageAsset", value.sizedImageAsset);
    writer.optional("archivedAt", value.archivedAt);
    writer.optional("keepsBranchTidy", value.keepsBranchTidy);
    return writer.finish();
}

// The writers below give each object's members in the byte order of their keys.
void Codec<SavedPageCaption>::write(TextWriter& writer, const SavedPageCaption& value)
{
    TextObject object(writer);
    object.required("address", value.address);
    object.required("title", value.title);
}

void Codec<Placement>::write(TextWriter& writer, const Placement& value)
{
    TextObject object(writer);
    object.required("height", value.height);
    object.required("stacking", value.stacking);
    object.required("width", value.width);
    object.required("x", value.x);
    object.required("y", value.y);
}

void Codec<FrameRecord>::write(TextWriter& writer, const FrameRecord& value)
{
    TextObject object(writer);
    // archivedAt sorts before artifact because c comes before t in the third byte, and placement
    // before plenix because a comes before e. A new key goes in at its sorted place, not at the
    // end.
    object.optional("archivedAt", value.archivedAt);
    object.required("artifact", value.artifact);
    object.required("content", value.content);
    object.optional("historyEntry", value.historyEntry);
    object.required("id", value.id);
    object.optional("keepsBranchTidy", value.keepsBranchTidy);
    object.required("name", value.name);
    object.required("placement", value.placement);
    object.required("plenix", value.plenix);
    object.required("restoration", value.restoration);
    object.optional("sizedImageAsset", value.sizedImageAsset);
    object.optional("webpageCaption", value.webpageCaption);
}

// Keys not asked for here are ignored, so a frame payload with a missing or damaged placement
// still reads as metadata although it fails as a FrameRecord. Making a field required here also
// makes it required for frames, since their decode starts with this one.
Decoded<SavedFrameMetadata> Codec<SavedFrameMetadata>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(id, object->required<Identity<FrameTag>>("id"));
    PLENIX_TRY(plenix, object->required<Identity<PlenixTag>>("plenix"));
    PLENIX_TRY(artifact, object->required<Identity<ArtifactTag>>("artifact"));
    PLENIX_TRY(name, object->required<std::string>("name"));
    PLENIX_TRY(content, object->required<FrameContent>("content"));
    // A missing or null caption gives an empty optional, but one that is present without its title
    // fails the whole decode, not just this field.
    PLENIX_TRY(webpageCaption, object->optional<SavedPageCaption>("webpageCaption"));
    PLENIX_TRY(archivedAt, object->optional<Date>("archivedAt"));
    return SavedFrameMetadata {
        .id = *id,
        .plenix = *plenix,
        .artifact = *artifact,
        .name = std::move(*name),
        .content = std::move(*content),
        .webpageCaption = std::move(*webpageCaption),
        .archivedAt = *archivedAt,
    };
}

} // namespace plenix::library::coding
