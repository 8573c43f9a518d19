#pragma once

// The feedback report that leaves the machine: a complete draft fixed under a report id, and the
// small record of it kept after a failed send so an unchanged resend keeps the same id.

#include "app/services/feedback/FeedbackDraft.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace plenix::services {

struct FeedbackSubmission {
    struct Version {
        QUuid id;
        QString email;
        QString message;
        std::vector<QUuid> imageIDs;

        // The version's id when `draft` would make the same report: the same normalized address,
        // the same message byte for byte, the same screenshots in the same order.
        [[nodiscard]] std::optional<QUuid> matchingID(const FeedbackDraft& draft) const;
        friend bool operator==(const Version&, const Version&) = default;
    };

    QUuid id;
    QString email;
    QString message;
    // Absent when the draft has no screenshots, never empty.
    std::optional<std::vector<FeedbackScreenshot>> attachments;

    // None unless the draft is complete and its address normalizes.
    [[nodiscard]] static std::optional<FeedbackSubmission> make(const FeedbackDraft& draft, const QUuid& id);
    [[nodiscard]] Version version() const;
    [[nodiscard]] std::vector<QUuid> attachmentIDs() const;
    // The request body: compact JSON with members in a fixed order, "/" unescaped, upper-case
    // UUIDs and padded Base64.
    [[nodiscard]] QByteArray json() const;

    friend bool operator==(const FeedbackSubmission&, const FeedbackSubmission&) = default;
};

// 36 characters, upper-case hexadecimal digits.
[[nodiscard]] QString uuidText(const QUuid& id);

} // namespace plenix::services
