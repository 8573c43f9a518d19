#include "app/capture/CaptureRecoveryPopover.h"

#include "app/uikit/ChromeActionButtonStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace plenix::capture {

namespace {

constexpr int glyphSpacing = 2;

QStringList imagesOf(const CaptureRecovery& notice)
{
    if (notice.cause.kind == CaptureRecoveryCause::Case::noMatch && notice.devices == CaptureDevices::camera)
        return {QStringLiteral("CameraUnavailable")};
    QStringList images;
    if (notice.devices != CaptureDevices::microphone)
        images << QStringLiteral("Camera");
    if (notice.devices != CaptureDevices::camera)
        images << QStringLiteral("Microphone");
    return images;
}

QLabel* line(const std::string& text, QFont font, QWidget* parent, const char* name)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

CaptureRecoveryIcons::CaptureRecoveryIcons(const CaptureRecovery& notice, int size, QWidget* parent)
    : QWidget(parent), m_images(imagesOf(notice)), m_size(size)
{
    setObjectName(QStringLiteral("webpage.captureRecoveryIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFixedSize(sizeHint());
}

QSize CaptureRecoveryIcons::sizeHint() const
{
    const int count = static_cast<int>(m_images.size());
    return {count * m_size + std::max(0, count - 1) * glyphSpacing, m_size};
}

void CaptureRecoveryIcons::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = palette().color(QPalette::WindowText);
    int x = 0;
    for (const QString& name : m_images) {
        QSvgRenderer image(QStringLiteral(":/capture/%1.svg").arg(name));
        // Template artwork: drawn in black, tinted with the text colour.
        QImage glyph(m_size * devicePixelRatio(), m_size * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            QPainter inner(&glyph);
            image.render(&inner);
            inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
            inner.fillRect(glyph.rect(), tint);
        }
        painter.drawImage(QRect(x, 0, m_size, m_size), glyph);
        x += m_size + glyphSpacing;
    }
}

CaptureRecoveryPopover::CaptureRecoveryPopover(CaptureRecovery notice, Actions actions, QWidget* parent)
    : QWidget(parent), m_notice(std::move(notice)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("webpage.captureRecovery"));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(10);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    QFont subheadline = font();
    subheadline.setPointSizeF(std::max(1.0, subheadline.pointSizeF() - 1));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(9);
    titleRow->addWidget(new CaptureRecoveryIcons(m_notice, 18, this), 0, Qt::AlignTop);
    titleRow->addWidget(line(m_notice.title(), headline, this, "webpage.captureRecoveryTitle"), 1);
    stack->addLayout(titleRow);
    stack->addWidget(line(m_notice.origin, subheadline, this, "webpage.captureRecoveryOrigin"));
    stack->addWidget(line(m_notice.siteChoice(), subheadline, this, "webpage.captureRecoverySite"));
    if (m_notice.otherAuthorization)
        stack->addWidget(line(m_notice.otherAuthorization->label(), subheadline, this, "webpage.captureRecoveryDetail"));
    stack->addWidget(line(m_notice.guidance(), font(), this, "webpage.captureRecoveryGuidance"));
    if (m_notice.settingsOpenFailed)
        stack->addWidget(line(settingsOpenFailedHint, font(), this, "webpage.captureRecoveryHint"));

    using Variant = uikit::ChromeActionButtonStyle::Variant;
    const auto button = [this](const std::string& text, Variant variant, const char* name, std::function<void()>& action) {
        auto* made = new uikit::ChromeActionButton(QString::fromStdString(text), {variant, {}}, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setFocusPolicy(Qt::StrongFocus);
        connect(made, &QAbstractButton::clicked, this, [&action] {
            if (action)
                action();
        });
        return made;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = button(m_notice.closeLabel(), Variant::secondary, "webpage.closeCaptureRecovery", m_actions.close);
    buttons->addWidget(m_close);
    if (m_notice.cause.kind == CaptureRecoveryCause::Case::siteBlocked)
        buttons->addWidget(button("Site controls\u2026", Variant::primary, "webpage.openBlockedSite", m_actions.openSite));
    if (m_notice.cause.kind == CaptureRecoveryCause::Case::denied)
        buttons->addWidget(button("Open Settings", Variant::primary, "webpage.captureSystemSettings", m_actions.openSettings));
    stack->addLayout(buttons);
    for (int index = 0; index < stack->count(); ++index)
        if (auto* label = qobject_cast<QLabel*>(stack->itemAt(index)->widget()))
            label->setFixedWidth(335 - stack->contentsMargins().left() - stack->contentsMargins().right());
}

void CaptureRecoveryPopover::keyPressEvent(QKeyEvent* event)
{
    // Escape is the popover's cancel action, whichever control holds the focus.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_actions.close)
            m_actions.close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptureRecoveryPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_close->setFocus(Qt::OtherFocusReason);
}

} // namespace plenix::capture
