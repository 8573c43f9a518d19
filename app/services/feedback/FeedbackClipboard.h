#pragma once

// The system clipboard as the feedback popover reads images from it. Main thread only.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace plenix::services {

class FeedbackClipboard {
public:
    virtual ~FeedbackClipboard() = default;
    // The first of "image/png", "image/tiff" and "image/jpeg" the clipboard offers.
    [[nodiscard]] virtual std::optional<QString> imageType() const = 0;
    // Grows with every change of the contents, so a read can tell it saw one copy throughout.
    [[nodiscard]] virtual quint64 changeCount() const = 0;
    // The bytes of `type`; empty when the clipboard no longer has them.
    [[nodiscard]] virtual QByteArray data(const QString& type) const = 0;
};

// QClipboard has no change count: its dataChanged signals are counted from construction on.
class SystemFeedbackClipboard final : public QObject, public FeedbackClipboard {
public:
    explicit SystemFeedbackClipboard(QObject* parent = nullptr);
    std::optional<QString> imageType() const override;
    quint64 changeCount() const override { return m_changes; }
    QByteArray data(const QString& type) const override;

private:
    quint64 m_changes = 0;
};

} // namespace plenix::services
