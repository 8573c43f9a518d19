/*
 * Converts plenix records and the camera nested in each: decode takes a parsed JSON value, encode
 * builds one, and write puts text straight into a TextWriter. All three must agree on the keys and
 * on which of them are optional. encodeRecordInto runs write first and turns to encode only when
 * the writer reports failure.
 */
#include "app/library/records/PlenixRecord.h"

#include "app/library/records/Codecs.h"

namespace plenix::library::coding {

Decoded<CameraRecord> Codec<CameraRecord>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(x, object->required<double>("x"));
    PLENIX_TRY(y, object->required<double>("y"));
    PLENIX_TRY(scale, object->required<double>("scale"));
    return CameraRecord {.x = *x, .y = *y, .scale = *scale};
}

Encoded Codec<CameraRecord>::encode(const CameraRecord& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("x", value.x);
    writer.required("y", value.y);
    writer.required("scale", value.scale);
    return writer.finish();
}

Decoded<PlenixRecord> Codec<PlenixRecord>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(id, object->required<Identity<PlenixTag>>("id"));
    PLENIX_TRY(name, object->required<std::string>("name"));
    PLENIX_TRY(open, object->required<bool>("open"));
    PLENIX_TRY(camera, object->required<CameraRecord>("camera"));
    // A payload without an emoji still decodes; the four fields above are required, and a missing
    // one ends the decode.
    PLENIX_TRY(emoji, object->optional<std::string>("emoji"));
    return PlenixRecord {.id = *id,
        .name = std::move(*name),
        .open = *open,
        .camera = *camera,
        .emoji = std::move(*emoji)};
}

Encoded Codec<PlenixRecord>::encode(const PlenixRecord& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("id", value.id);
    writer.required("name", value.name);
    writer.required("open", value.open);
    writer.required("camera", value.camera);
    writer.optional("emoji", value.emoji);
    return writer.finish();
}

void Codec<CameraRecord>::write(TextWriter& writer, const CameraRecord& value)
{
    TextObject object(writer);
    // Keys go out in sorted order, not declaration order, so that the text matches a dump of
    // encode's value, whose objects sort their keys.
    object.required("scale", value.scale);
    object.required("x", value.x);
    object.required("y", value.y);
}

void Codec<PlenixRecord>::write(TextWriter& writer, const PlenixRecord& value)
{
    TextObject object(writer);
    // A new key belongs at its alphabetical place here, wherever the struct declares it.
    object.required("camera", value.camera);
    object.optional("emoji", value.emoji);
    object.required("id", value.id);
    object.required("name", value.name);
    object.required("open", value.open);
}

} // namespace plenix::library::coding
