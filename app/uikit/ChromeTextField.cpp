#include "app/uikit/ChromeTextField.h"

#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeFieldComposition.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include "platform/MainThread.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace plenix::uikit {

namespace {

using Type = ChromeTextFieldType;
using Typography = ChromeTextFieldTypography;

constexpr double fieldHeight = 32;
constexpr double textPadding = 4;
constexpr double iconBox = 20;
constexpr double iconSide = 16;
constexpr double markPadding = 4;
constexpr double clearGlyphSide = 12;
constexpr double tracking = -0.065;
// QLineEdit keeps this much room of its own between its contents rectangle and the text.
constexpr double lineEditInnerMargin = 2;

QFont systemFont(int pixels, std::optional<int> weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    if (weight)
        font.setWeight(QFont::Weight(*weight));
    return font;
}

QFont tracked(QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont typographyFont(Typography typography)
{
    return typography == Typography::plenixName ? ChromeTypography::label() : systemFont(13, QFont::Normal);
}

// The clear button's glyph: a cross drawn in the button's label colour, as the template image
// would be tinted.
class ClearGlyph : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(int(clearGlyphSide), int(clearGlyphSide)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::WindowText), 1.5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    }
};

} // namespace

QString rawValue(ChromeTextFieldIcon)
{
    return QStringLiteral("InputSearch");
}

std::optional<ChromeTextFieldIcon> chromeTextFieldIcon(const QString& raw)
{
    if (raw == QLatin1String("InputSearch"))
        return ChromeTextFieldIcon::search;
    return std::nullopt;
}

QPainterPath ChromeTextFieldOutline::path(const QRectF& rect)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    path.addRoundedRect(inner, cornerRadius - width, cornerRadius - width);
    return path;
}

// ---- surface

ChromeTextFieldSurface::ChromeTextFieldSurface(ChromeTextFieldType type, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_fade(new QVariantAnimation(this))
{
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    ChromeMotion::emphasis().apply(*m_fade);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setSurfaceHeight(fieldHeight);
}

ChromeTextFieldSurface::~ChromeTextFieldSurface() = default;

std::optional<StyleColor> ChromeTextFieldSurface::fill(Type type, const std::optional<themes::ResolvedTheme>& theme,
    Flags flags)
{
    if (type == Type::commandBar)
        return std::nullopt;
    if (type == Type::ghost && flags.enabled && !flags.focused && !flags.hovered)
        return transparentColor;
    if (!theme)
        return PlatformColor::controlBackground;
    const themes::ThemeTextInput& palette = theme->textInput;
    if (!flags.enabled)
        return palette.disabled;
    if (flags.focused)
        return palette.focused;
    if (flags.hovered)
        return palette.hover;
    return palette.idle;
}

std::optional<StyleColor> ChromeTextFieldSurface::outline(Type type, const std::optional<themes::ResolvedTheme>& theme,
    Flags flags)
{
    if (type == Type::commandBar || !flags.enabled || (!flags.focused && !flags.invalid))
        return std::nullopt;
    if (!theme)
        return PlatformColor::accent;
    if (flags.invalid)
        return roleColor(theme->shell, themes::ThemeRole::invalid);
    return theme->textInput.focusRing;
}

void ChromeTextFieldSurface::setType(ChromeTextFieldType type)
{
    m_type = type;
    setSurfaceHeight(m_height);
    restyle(false, flags());
}

void ChromeTextFieldSurface::setSurfaceFocused(bool focused)
{
    if (focused == m_focused)
        return;
    const Flags previous = flags();
    m_focused = focused;
    // Focus switches at once, even while a hover fade runs.
    restyle(false, previous);
}

void ChromeTextFieldSurface::setSurfaceHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    const Flags previous = flags();
    m_hovered = hovered;
    restyle(!accessibilityReduceMotion(this), previous);
}

void ChromeTextFieldSurface::setInvalid(bool invalid)
{
    if (invalid == m_invalid)
        return;
    m_invalid = invalid;
    update();
}

void ChromeTextFieldSurface::setSurfaceHeight(double height)
{
    m_height = height;
    if (m_type == Type::commandBar) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(int(std::lround(height)));
    }
    updateGeometry();
    surfaceChanged();
    update();
}

ChromeTextFieldSurface::Flags ChromeTextFieldSurface::flags() const
{
    return {uikit::isEnabled(this), m_focused, m_hovered, m_invalid};
}

QRectF ChromeTextFieldSurface::contentRect() const
{
    const QRectF bounds(rect());
    if (m_type == Type::commandBar)
        return bounds;
    const double contentHeight = m_height - 2 * margin;
    return QRectF(bounds.left() + margin, bounds.center().y() - contentHeight / 2,
        std::max(0.0, bounds.width() - 2 * margin), contentHeight);
}

QPainterPath ChromeTextFieldSurface::hitShape() const
{
    QPainterPath path;
    if (m_type == Type::commandBar) {
        path.addRect(QRectF(rect()));
        return path;
    }
    const double radius = std::min({ChromeTextFieldOutline::cornerRadius, width() / 2.0, height() / 2.0});
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path;
}

QColor ChromeTextFieldSurface::fillColor() const
{
    const auto target = [this](Flags state) {
        const auto color = fill(m_type, browserThemeRef(this), state);
        return color ? resolveStyleColor(*color, palette()) : QColor(Qt::transparent);
    };
    if (m_fade->state() != QAbstractAnimation::Running)
        return target(flags());
    return blendStyleColors(m_fromFill, target(flags()), m_fade->currentValue().toDouble());
}

void ChromeTextFieldSurface::restyle(bool animateHover, Flags previous)
{
    if (animateHover && m_type != Type::commandBar) {
        const auto before = fill(m_type, browserThemeRef(this), previous);
        const QColor from = before ? resolveStyleColor(*before, palette()) : QColor(Qt::transparent);
        m_fromFill = m_fade->state() == QAbstractAnimation::Running
            ? blendStyleColors(m_fromFill, from, m_fade->currentValue().toDouble())
            : from;
        m_fade->stop();
        m_fade->start();
    } else {
        m_fade->stop();
    }
    update();
}

bool ChromeTextFieldSurface::event(QEvent* event)
{
    if (event->type() == EnvironmentChangeEvent::eventType()) {
        m_fade->stop();
        update();
    }
    return QWidget::event(event);
}

void ChromeTextFieldSurface::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_fade->stop();
        update();
    }
    QWidget::changeEvent(event);
}

void ChromeTextFieldSurface::paintEvent(QPaintEvent*)
{
    if (m_type == Type::commandBar)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double radius = std::min({ChromeTextFieldOutline::cornerRadius, bounds.width() / 2, bounds.height() / 2});
    QPainterPath backing;
    backing.addRoundedRect(bounds, radius, radius);
    painter.fillPath(backing, fillColor());
    if (const auto ring = outline(m_type, browserThemeRef(this), flags()))
        painter.fillPath(ChromeTextFieldOutline::path(bounds), resolveStyleColor(*ring, palette()));
}

// ---- field

ChromeTextField::ChromeTextField(Configuration configuration, QWidget* parent)
    : ChromeTextFieldSurface(configuration.type, parent)
    , m_configuration(std::move(configuration))
    , m_edit(new QLineEdit(this))
    , m_clearFade(new QVariantAnimation(this))
{
    PLENIX_ASSERT_MAIN_THREAD();
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    trackFieldComposition(m_edit);
    connect(m_edit, &QLineEdit::textEdited, this, &ChromeTextField::textEdited);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        updateClearButton(true);
        update();
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        PLENIX_ASSERT_MAIN_THREAD();
        if (const auto submit = m_configuration.submit)
            submit();
    });
    ChromeMotion::searchFeedback().apply(*m_clearFade);
    connect(m_clearFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_clearOpacity != nullptr)
            m_clearOpacity->setOpacity(value.toDouble());
    });
    connect(m_clearFade, &QVariantAnimation::finished, this, [this] {
        if (m_clearButton && m_clearFade->endValue().toDouble() == 0) {
            delete m_clearButton;
            m_clearOpacity = nullptr;
        }
    });
    apply();
}

ChromeTextField::~ChromeTextField() = default;

void ChromeTextField::setConfiguration(Configuration configuration)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_configuration = std::move(configuration);
    apply();
}

QString ChromeTextField::text() const
{
    return m_edit->text();
}

void ChromeTextField::setText(const QString& text)
{
    // QLineEdit::setText resets the cursor, the undo history and any composition, so an update
    // that brings the text already shown must not reach it.
    if (m_edit->text() == text)
        return;
    m_edit->setText(text);
}

void ChromeTextField::setFocusBinding(bool focused)
{
    if (focused)
        m_edit->setFocus(Qt::OtherFocusReason);
    else if (m_edit->hasFocus())
        m_edit->clearFocus();
}

bool ChromeTextField::focusBinding() const
{
    return m_edit->hasFocus();
}

QFont ChromeTextField::textFont(Type type, Typography typography)
{
    return tracked(type == Type::commandBar ? systemFont(14, std::nullopt) : typographyFont(typography));
}

QFont ChromeTextField::placeholderFont(Type type, Typography typography)
{
    return type == Type::commandBar ? textFont(type, typography) : tracked(systemFont(13, QFont::Normal));
}

QColor ChromeTextField::placeholderColor() const
{
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    if (!theme)
        return resolveStyleColor(PlatformColor::secondaryForeground, palette());
    if (!uikit::isEnabled(this))
        return toQColor(theme->textInput.disabledPlaceholder);
    return toQColor(type() == Type::commandBar ? theme->textInput.commandPlaceholder : theme->textInput.placeholder);
}

QColor ChromeTextField::textColor() const
{
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    return theme ? toQColor(theme->textInput.text) : resolveStyleColor(PlatformColor::primaryForeground, palette());
}

QColor ChromeTextField::iconColor() const
{
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    if (!theme)
        return resolveStyleColor(PlatformColor::secondaryForeground, palette());
    return toQColor(uikit::isEnabled(this) ? theme->textInput.icon : theme->textInput.disabledIcon);
}

QColor ChromeTextField::requiredMarkColor() const
{
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    return theme ? toQColor(theme->dialog.description)
                 : resolveStyleColor(PlatformColor::secondaryForeground, palette());
}

QString ChromeTextField::accessibleLabel() const
{
    return m_configuration.required ? m_configuration.title + QStringLiteral(", required") : m_configuration.title;
}

QString ChromeTextField::accessibleHint() const
{
    if (m_configuration.validationError)
        return *m_configuration.validationError;
    return m_configuration.tooltip.value_or(QString());
}

double ChromeTextField::markWidth() const
{
    if (!m_configuration.required)
        return 0;
    return std::ceil(QFontMetricsF(ChromeTypography::tooltip()).horizontalAdvance(tr("Required"))) + markPadding;
}

QRectF ChromeTextField::iconFrame() const
{
    if (!m_configuration.leadingIcon)
        return {};
    const QRectF content = contentRect();
    return QRectF(content.left(), content.center().y() - iconBox / 2, iconBox, iconBox);
}

QRectF ChromeTextField::clearSlot() const
{
    if (!m_configuration.clear)
        return {};
    const QRectF content = contentRect();
    return QRectF(content.right() - clearSlotWidth, content.top(), clearSlotWidth, content.height());
}

QRectF ChromeTextField::requiredMarkRect() const
{
    if (!m_configuration.required)
        return {};
    const QRectF content = contentRect();
    const double right = m_configuration.clear ? clearSlot().left() - spacing : content.right();
    return QRectF(right - markWidth(), content.top(), markWidth(), content.height());
}

double ChromeTextField::textStart() const
{
    QStyleOptionFrame option;
    option.initFrom(m_edit);
    option.rect = m_edit->rect();
    option.lineWidth = 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = m_edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, m_edit);
    return m_edit->geometry().left() + contents.left() + m_edit->textMargins().left() + lineEditInnerMargin;
}

void ChromeTextField::layoutContent()
{
    const QRectF content = contentRect();
    double left = content.left();
    double right = content.right();
    if (m_configuration.leadingIcon)
        left += iconBox + spacing;
    if (m_configuration.clear)
        right -= clearSlotWidth + spacing;
    if (m_configuration.required)
        right -= markWidth() + spacing;
    const bool commandBar = type() == Type::commandBar;
    const double editHeight =
        commandBar ? std::max(content.height(), double(m_edit->sizeHint().height())) : content.height();
    m_edit->setGeometry(
        QRectF(left, content.center().y() - editHeight / 2, std::max(0.0, right - left), editHeight).toRect());
    if (m_clearButton) {
        const QRectF slot = clearSlot();
        const QSize size = m_clearButton->sizeHint();
        m_clearButton->setGeometry(QRectF(slot.center().x() - size.width() / 2.0,
            slot.center().y() - size.height() / 2.0, size.width(), size.height())
                                       .toRect());
    }
}

void ChromeTextField::restyleEdit()
{
    m_edit->setFont(textFont(type(), m_configuration.typography));
    QPalette palette = m_edit->palette();
    const QColor text = textColor();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
    }
    m_edit->setPalette(palette);
    m_edit->setAutoFillBackground(false);
}

void ChromeTextField::apply()
{
    const Configuration& c = m_configuration;
    setType(c.type);
    setInvalid(c.validationError.has_value());
    m_edit->setObjectName(c.identifier);
    m_edit->setAccessibleName(accessibleLabel());
    m_edit->setAccessibleDescription(accessibleHint());
    // The padding of the text element, less the line edit's own inner margin.
    const int side = int(type() == Type::commandBar ? -lineEditInnerMargin : textPadding - lineEditInnerMargin);
    m_edit->setTextMargins(side, 0, side, 0);
    restyleEdit();
    chromeTooltip(this, c.tooltip, c.identifier, !focusBinding(), ChromeTooltipSize::small);
    updateClearButton(false);
    layoutContent();
    updateGeometry();
    update();
}

void ChromeTextField::updateClearButton(bool animated)
{
    const bool shows = m_configuration.clear && !m_edit->text().isEmpty();
    if (shows && !m_clearButton) {
        ChromeButton::Configuration button;
        button.title = QStringLiteral("Clear search");
        button.identifier = m_configuration.identifier + QStringLiteral(".clear");
        button.variant = ChromeButtonVariant::ghost;
        button.size = ChromeButtonSize::medium;
        button.artworkHoverEnabled = true;
        button.showsHelp = true;
        button.tooltipEnabled = true;
        button.accessibilityStatus = QString();
        button.focusOnActivation = false;
        button.action = [this] {
            if (const auto clear = m_configuration.clear)
                clear();
        };
        m_clearButton = new ChromeButton(std::move(button), new ClearGlyph, this);
        m_clearOpacity = new QGraphicsOpacityEffect(m_clearButton);
        m_clearOpacity->setOpacity(animated ? 0.0 : 1.0);
        m_clearButton->setGraphicsEffect(m_clearOpacity);
        m_clearButton->show();
        layoutContent();
    } else if (m_clearButton) {
        // The action may change with each configuration.
        ChromeButton::Configuration button = m_clearButton->configuration();
        button.identifier = m_configuration.identifier + QStringLiteral(".clear");
        m_clearButton->setConfiguration(std::move(button));
    }
    if (!m_clearButton)
        return;
    const double target = shows ? 1.0 : 0.0;
    if (!animated) {
        m_clearFade->stop();
        if (!shows) {
            delete m_clearButton;
            m_clearOpacity = nullptr;
        } else {
            m_clearOpacity->setOpacity(1.0);
        }
        return;
    }
    if (m_clearFade->state() == QAbstractAnimation::Running && m_clearFade->endValue().toDouble() == target)
        return;
    m_clearFade->stop();
    m_clearFade->setStartValue(m_clearOpacity->opacity());
    m_clearFade->setEndValue(target);
    m_clearFade->start();
}

QSize ChromeTextField::sizeHint() const
{
    const double height = type() == Type::commandBar ? double(m_edit->sizeHint().height()) : surfaceHeight();
    return QSize(160, int(std::ceil(height)));
}

QSize ChromeTextField::minimumSizeHint() const
{
    return QSize(int(2 * margin + clearSlotWidth), sizeHint().height());
}

bool ChromeTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return ChromeTextFieldSurface::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const bool focused = event->type() == QEvent::FocusIn;
        setSurfaceFocused(focused);
        chromeTooltip(this, m_configuration.tooltip, m_configuration.identifier, !focused, ChromeTooltipSize::small);
        emit focusChanged(focused);
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (!m_edit->hasFocus())
                return false;
            PLENIX_ASSERT_MAIN_THREAD();
            if (const auto cancel = m_configuration.cancel)
                cancel();
            return true;
        }
        break;
    case QEvent::InputMethod:
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        update();
        break;
    default:
        break;
    }
    return ChromeTextFieldSurface::eventFilter(watched, event);
}

void ChromeTextField::paintEvent(QPaintEvent* event)
{
    ChromeTextFieldSurface::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (m_configuration.leadingIcon) {
        // The search glyph, tinted like a template image.
        const QRectF box = iconFrame();
        const QRectF icon(box.center() - QPointF(iconSide / 2, iconSide / 2), QSizeF(iconSide, iconSide));
        painter.setPen(QPen(iconColor(), 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const QRectF lens(icon.left() + 2, icon.top() + 2, 9, 9);
        painter.drawEllipse(lens);
        painter.drawLine(lens.center() + QPointF(3.2, 3.2), icon.bottomRight() - QPointF(2, 2));
    }

    // The placeholder has its own font, so the field draws it beneath the transparent line edit;
    // it goes away as soon as there is text or an input method starts composing.
    if (m_edit->text().isEmpty() && !m_composing && !m_configuration.placeholder.isEmpty()) {
        const QFont font = placeholderFont(type(), m_configuration.typography);
        const QFontMetricsF metrics(font);
        const QRectF edit(m_edit->geometry());
        const double x = textStart();
        const double available = edit.right() - x;
        painter.setFont(font);
        painter.setPen(placeholderColor());
        painter.drawText(QRectF(x, edit.top(), available, edit.height()), Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(m_configuration.placeholder, Qt::ElideRight, available));
    }

    if (m_configuration.required) {
        painter.setFont(ChromeTypography::tooltip());
        painter.setPen(requiredMarkColor());
        painter.drawText(requiredMarkRect().adjusted(0, 0, -markPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
            tr("Required"));
    }
}

void ChromeTextField::resizeEvent(QResizeEvent* event)
{
    layoutContent();
    ChromeTextFieldSurface::resizeEvent(event);
}

void ChromeTextField::enterEvent(QEnterEvent* event)
{
    setSurfaceHovered(hitShape().contains(event->position()));
    ChromeTextFieldSurface::enterEvent(event);
}

void ChromeTextField::leaveEvent(QEvent* event)
{
    setSurfaceHovered(false);
    ChromeTextFieldSurface::leaveEvent(event);
}

void ChromeTextField::mouseMoveEvent(QMouseEvent* event)
{
    setSurfaceHovered(hitShape().contains(event->position()));
    ChromeTextFieldSurface::mouseMoveEvent(event);
}

void ChromeTextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        restyleEdit();
    ChromeTextFieldSurface::changeEvent(event);
}

bool ChromeTextField::event(QEvent* event)
{
    if (event->type() == EnvironmentChangeEvent::eventType())
        restyleEdit();
    return ChromeTextFieldSurface::event(event);
}

void ChromeTextField::surfaceChanged()
{
    if (m_edit != nullptr)
        layoutContent();
}

// ---- preview

ChromeTextFieldPreview::ChromeTextFieldPreview(QString text, ChromeTextFieldType type,
    ChromeTextFieldTypography typography, QWidget* parent)
    : ChromeTextFieldSurface(type, parent)
    , m_text(std::move(text))
    , m_typography(typography)
{
    installKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChromeTextFieldPreview::setText(QString text)
{
    m_text = std::move(text);
    update();
}

QFont ChromeTextFieldPreview::font() const
{
    return tracked(typographyFont(m_typography));
}

QColor ChromeTextFieldPreview::textColor() const
{
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    return theme ? toQColor(theme->textInput.text) : resolveStyleColor(PlatformColor::primaryForeground, palette());
}

QString ChromeTextFieldPreview::shownText() const
{
    const QRectF content = contentRect().adjusted(padding, 0, -padding, 0);
    return QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, std::max(0.0, content.width()));
}

QSize ChromeTextFieldPreview::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double chrome = type() == ChromeTextFieldType::commandBar ? 0 : 2 * margin;
    const double height = type() == ChromeTextFieldType::commandBar ? metrics.height() : surfaceHeight();
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * padding + chrome)), int(std::ceil(height)));
}

void ChromeTextFieldPreview::paintEvent(QPaintEvent* event)
{
    ChromeTextFieldSurface::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(textColor());
    painter.drawText(contentRect().adjusted(padding, 0, -padding, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace plenix::uikit
