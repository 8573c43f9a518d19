#pragma once

// The editable content of a feedback report: the reply address and message as typed, and the
// screenshots attached so far.

#include "app/services/feedback/FeedbackScreenshot.h"

#include <QString>

#include <optional>
#include <vector>

namespace plenix::services {

struct FeedbackDraft {
    static constexpr qsizetype maximumMessageBytes = 16384;

    QString email;
    QString message;
    std::vector<FeedbackScreenshot> screenshots;

    // The message under the reply-address field, or none when the address is acceptable.
    std::optional<QString> emailError() const;
    // Whether the draft may be sent; screenshots play no part.
    bool isComplete() const;

    // Texts compare under canonical equivalence, screenshots by id.
    friend bool operator==(const FeedbackDraft& left, const FeedbackDraft& right);
};

} // namespace plenix::services
