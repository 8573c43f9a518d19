#pragma once

// The small dialog an extension's popup shows when the extension asks for a permission: the
// request's title and warnings, "Don’t Allow" and "Allow". It answers once, after fading out;
// Escape in the anchor's or the popup's window refuses while the popup is shown.

#include <QPointer>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QGraphicsOpacityEffect;

namespace plenix::host {

class PublisherPopupAnchorView;

namespace permissionPromptText {
inline constexpr const char* deny = "Don\u2019t Allow";
inline constexpr const char* allow = "Allow";
} // namespace permissionPromptText

class PublisherPermissionPrompt final : public QWidget {
public:
    PublisherPermissionPrompt(QString title, QStringList warnings, PublisherPopupAnchorView* anchor,
        std::function<void(bool)> respond, bool reduceMotion, QWidget* parent = nullptr);
    ~PublisherPermissionPrompt() override;

    // The only way the prompt answers: once, after its fade-out.
    void answer(bool allow);
    bool answering() const { return m_answering; }
    // How long a fade takes: shorter when the system asks for reduced motion.
    int fadeMilliseconds() const { return m_reduceMotion ? 120 : 240; }
    static bool systemReducesMotion();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool refusesEscape(QObject* receiver) const;
    void fade(bool in, std::function<void()> done);

    QPointer<PublisherPopupAnchorView> m_anchor;
    std::function<void(bool)> m_respond;
    bool m_reduceMotion = false;
    bool m_answering = false;
    bool m_monitoring = false;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace plenix::host
