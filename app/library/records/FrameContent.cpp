/*
 * Turns a frame's content, and the media source, media kind and remote resource nested in it, into
 * JSON and back. Content is stored as an object whose one known key names the case, such as
 * {"webpage":{"_0":"address"}}. Decoding picks the case through openUnionCase, while encode and
 * write pick it from the type the variant holds. Nested values go through their own codecs, so a
 * failure deep inside comes back to the outer caller with its path. The write functions cover the
 * same keys as encode.
 */
#include "app/library/records/FrameContent.h"

#include "app/library/records/Codecs.h"

#include <array>

namespace plenix::library {

namespace {

// Stored as text: never change these.
constexpr std::array<std::string_view, 3> mediaKindTexts {"pdf", "image", "video"};

// decode switches on the position in this array, so the order has to match its case labels: 0
// blank, 1 webpage, 2 media, 3 interruptedImport. The order of the variant's alternatives plays no
// part in this.
constexpr std::array<std::string_view, 4> contentCases {"blank", "webpage", "media", "interruptedImport"};

} // namespace

// A position in mediaKindTexts is cast straight to the enumerator, so the array has to keep the
// order of MediaKind: "video" is found at index 2 and becomes MediaKind::video. Text that matches
// no entry gives nullopt.
std::optional<MediaKind> mediaKindFromText(std::string_view text)
{
    for (std::size_t index = 0; index < mediaKindTexts.size(); ++index) {
        if (mediaKindTexts[index] == text)
            return static_cast<MediaKind>(index);
    }
    return std::nullopt;
}

std::string_view text(MediaKind kind)
{
    // A value cast from outside the enum, such as 3, has no text and gives an empty view, which
    // the encoder and the writer below take as an error.
    const auto index = static_cast<std::size_t>(kind);
    return index < mediaKindTexts.size() ? mediaKindTexts[index] : std::string_view {};
}

namespace coding {

Decoded<RemoteResource> Codec<RemoteResource>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(originalURL, object->required<std::string>("originalURL"));
    PLENIX_TRY(finalURL, object->required<std::string>("finalURL"));
    PLENIX_TRY(sourceFrame, object->optional<Identity<FrameTag>>("sourceFrame"));
    // *sourceFrame unwraps the decode result, not the optional inside it, so a resource without a
    // source frame still reads.
    return RemoteResource {.originalURL = std::move(*originalURL),
        .finalURL = std::move(*finalURL),
        .sourceFrame = *sourceFrame};
}

Encoded Codec<RemoteResource>::encode(const RemoteResource& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("originalURL", value.originalURL);
    writer.required("finalURL", value.finalURL);
    writer.optional("sourceFrame", value.sourceFrame);
    return writer.finish();
}

Decoded<MediaKind> Codec<MediaKind>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(text, Codec<std::string>::decode(value, path));
    const auto kind = mediaKindFromText(*text);
    // A value that is not a string has already stopped above as a type mismatch; a string such as
    // "PDF" gets this far and is reported as corrupt data.
    if (!kind)
        return failure(dataCorrupted(path, "Cannot initialize MediaKind from invalid String value " + *text));
    return *kind;
}

Encoded Codec<MediaKind>::encode(const MediaKind& value, const Path& path)
{
    const std::string_view kindText = text(value);
    if (kindText.empty())
        return failure(invalidValue(path, "Unable to encode a media kind that names no case."));
    return json(kindText);
}

Decoded<MediaSource> Codec<MediaSource>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    PLENIX_TRY(asset, object->required<Identity<AssetTag>>("asset"));
    PLENIX_TRY(kind, object->required<MediaKind>("kind"));
    PLENIX_TRY(originalName, object->required<std::string>("originalName"));
    PLENIX_TRY(originalPath, object->required<std::string>("originalPath"));
    PLENIX_TRY(remote, object->optional<RemoteResource>("remote"));
    return MediaSource {.asset = *asset,
        .kind = *kind,
        .originalName = std::move(*originalName),
        .originalPath = std::move(*originalPath),
        .remote = std::move(*remote)};
}

Encoded Codec<MediaSource>::encode(const MediaSource& value, const Path& path)
{
    ObjectWriter writer(path);
    writer.required("asset", value.asset);
    writer.required("kind", value.kind);
    writer.required("originalName", value.originalName);
    writer.required("originalPath", value.originalPath);
    writer.optional("remote", value.remote);
    return writer.finish();
}

Decoded<FrameContent> Codec<FrameContent>::decode(const json& value, const Path& path)
{
    // openUnionCase succeeds only with exactly one known case key, so index lies between 0 and 3
    // here and default can mean only interruptedImport. A fifth name needs its own label before
    // default.
    PLENIX_TRY(selected, openUnionCase(value, path, contentCases));
    const ObjectReader& payload = selected->payload;
    switch (selected->index) {
    case 0:
        // Keys inside the blank case carry nothing and are dropped.
        return FrameContent::blank();
    case 1: {
        PLENIX_TRY(address, payload.required<std::string>("_0"));
        return FrameContent::webpage(std::move(*address));
    }
    case 2: {
        PLENIX_TRY(source, payload.required<MediaSource>("_0"));
        return FrameContent::media(std::move(*source));
    }
    default: {
        PLENIX_TRY(name, payload.required<std::string>("name"));
        PLENIX_TRY(source, payload.required<std::string>("source"));
        return FrameContent::interruptedImport(std::move(*name), std::move(*source));
    }
    }
}

Encoded Codec<FrameContent>::encode(const FrameContent& value, const Path& path)
{
    // The last branch takes whatever type the earlier ones do not name, so a new alternative needs
    // its own branch here and in write. The child path puts the case key into error paths, as in
    // content.webpage._0.
    return std::visit(
        [&](const auto& content) -> Encoded {
            using Case = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Case, FrameContent::Blank>) {
                return unionCase("blank", json::object());
            } else if constexpr (std::is_same_v<Case, FrameContent::Webpage>) {
                ObjectWriter writer(path.child("webpage"));
                writer.required("_0", content.address);
                return unionCase("webpage", writer.finish());
            } else if constexpr (std::is_same_v<Case, FrameContent::Media>) {
                ObjectWriter writer(path.child("media"));
                writer.required("_0", content.source);
                return unionCase("media", writer.finish());
            } else {
                ObjectWriter writer(path.child("interruptedImport"));
                writer.required("name", content.name);
                writer.required("source", content.source);
                return unionCase("interruptedImport", writer.finish());
            }
        },
        value.value);
}

// finalURL comes before originalURL here, unlike in encode, since the text form keeps its keys in
// byte order.
void Codec<RemoteResource>::write(TextWriter& writer, const RemoteResource& value)
{
    TextObject object(writer);
    object.required("finalURL", value.finalURL);
    object.required("originalURL", value.originalURL);
    object.optional("sourceFrame", value.sourceFrame);
}

void Codec<MediaKind>::write(TextWriter& writer, const MediaKind& value)
{
    const std::string_view kindText = text(value);
    // This function returns nothing, so the error is left with the writer through fail(), where
    // encode would return it.
    if (kindText.empty())
        writer.fail();
    else
        writer.string(kindText);
}

void Codec<MediaSource>::write(TextWriter& writer, const MediaSource& value)
{
    TextObject object(writer);
    object.required("asset", value.asset);
    object.required("kind", value.kind);
    object.required("originalName", value.originalName);
    object.required("originalPath", value.originalPath);
    object.optional("remote", value.remote);
}

void Codec<FrameContent>::write(TextWriter& writer, const FrameContent& value)
{
    std::visit(
        [&](const auto& content) {
        using Case = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Case, FrameContent::Blank>) {
            writer.emptyObject("blank");
        } else if constexpr (std::is_same_v<Case, FrameContent::Webpage>) {
            TextObject object(writer);
            // Locals are destroyed in reverse order, so payload ends before the object that holds
            // it; the branches below rely on the same order of declaration.
            TextObject payload(object.member("webpage"));
            payload.required("_0", content.address);
        } else if constexpr (std::is_same_v<Case, FrameContent::Media>) {
            TextObject object(writer);
            TextObject payload(object.member("media"));
            payload.required("_0", content.source);
        } else {
            TextObject object(writer);
            TextObject payload(object.member("interruptedImport"));
            payload.required("name", content.name);
            payload.required("source", content.source);
        }
        },
        value.value);
}

} // namespace coding
} // namespace plenix::library
