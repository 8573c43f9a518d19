/*
 * Builds the report that is sent and the record by which a retry is recognised. make() checks a
 * draft and freezes it with an id, json() writes it as compact JSON, and version() keeps the texts
 * and screenshot ids without the image data. After a failure matchingID() compares that version
 * with the current draft to decide whether the old id still fits.
 */
#include "app/services/feedback/FeedbackSubmission.h"

#include "app/services/feedback/ReplyEmail.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace plenix::services {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<FeedbackSubmission> FeedbackSubmission::make(const FeedbackDraft& draft, const QUuid& id)
{
    if (!draft.isComplete())
        return std::nullopt;
    const auto email = ReplyEmail::normalized(draft.email);
    if (!email)
        return std::nullopt;
    FeedbackSubmission submission {id, *email, draft.message, std::nullopt};
    // Left unset rather than an empty list when there are none, so json() omits the attachments
    // key altogether.
    if (!draft.screenshots.empty())
        submission.attachments = draft.screenshots;
    return submission;
}

std::vector<QUuid> FeedbackSubmission::attachmentIDs() const
{
    std::vector<QUuid> ids;
    if (attachments)
        std::ranges::transform(*attachments, std::back_inserter(ids), &FeedbackScreenshot::id);
    return ids;
}

FeedbackSubmission::Version FeedbackSubmission::version() const
{
    return {id, email, message, attachmentIDs()};
}

std::optional<QUuid> FeedbackSubmission::Version::matchingID(const FeedbackDraft& draft) const
{
    // The draft's address is compared in normalised form, so an edit that normalises to the same
    // address still matches.
    const auto address = ReplyEmail::normalized(draft.email);
    if (!address || *address != email)
        return std::nullopt;
    // QString's == compares code units: no normalisation, so a recomposed message is another one.
    if (draft.message != message)
        return std::nullopt;
    // Order and count matter too; removing a screenshot and importing it again brings a new id and
    // so no match.
    if (!std::ranges::equal(draft.screenshots, imageIDs, {}, &FeedbackScreenshot::id))
        return std::nullopt;
    return id;
}

QByteArray FeedbackSubmission::json() const
{
    const auto text = [](const QString& value) { return value.toStdString(); };
    nlohmann::ordered_json body;
    body["id"] = text(uuidText(id));
    body["email"] = text(email);
    body["message"] = text(message);
    if (attachments) {
        auto list = nlohmann::ordered_json::array();
        for (const FeedbackScreenshot& screenshot : *attachments) {
            nlohmann::ordered_json item;
            item["id"] = text(uuidText(screenshot.id));
            item["name"] = text(screenshot.name);
            item["contentType"] = text(screenshot.contentType);
            // Base64 makes three bytes into four characters, so 1,048,576 bytes become 1,398,104.
            item["data"] = screenshot.data.toBase64().toStdString();
            list.push_back(std::move(item));
        }
        body["attachments"] = std::move(list);
    }
    // Malformed text is written with replacement characters rather than failing the report.
    const std::string written = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(written);
}

} // namespace plenix::services
