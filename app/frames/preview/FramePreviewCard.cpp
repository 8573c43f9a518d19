/*
 * Shows a floating preview of a tab or bookmark: a heading with title, source, unread dot and
 * archive button above a picture. The card watches the shared presentation and the models it
 * reads, and each change queues one pass that updates the parts, lays them out, fades the card and
 * may take the keyboard. That pass also tells the picture whether to read; the picture derives a
 * key for its source, loads when the key changes, and keeps a result only if it still applies.
 * Hover and focus are reported back to the presentation under the request's id.
 */
#include "app/frames/preview/FramePreviewCard.h"

#include "app/frames/rail/UnreadTabMark.h"
#include "app/plenixes/island/PlenixIslandIdentity.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeFloatingSurface.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace plenix::frames::preview {

namespace {

using Request = FramePreviewPresentation::Request;

QColor themeColour(const themes::SRGB& colour)
{
    return uikit::toQColor(colour);
}

QFont titleFont()
{
    QFont font = uikit::ChromeTypography::label();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.065);
    return font;
}

// The text laid out in at most `lines` lines of `width`, the last one elided.
QString elided(const QString& text, const QFont& font, double width, int lines, int* used)
{
    // The layout is used only to find the line breaks; the label does the drawing, so lines get no
    // position.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    int start = 0;
    while (int(out.size()) < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int length = line.textLength();
        // The last permitted line takes all the remaining text and is elided to fit. With `lines`
        // at 1 this happens at once, and text that fits comes back without an ellipsis.
        if (int(out.size()) == lines - 1) {
            out << QFontMetricsF(font).elidedText(text.mid(start).simplified(), Qt::ElideRight, width);
            start = int(text.size());
            break;
        }
        out << text.mid(start, length).trimmed();
        start += length;
    }
    layout.endLayout();
    // Empty text still counts as one line, so the heading keeps its height.
    if (used)
        *used = std::max(1, int(out.size()));
    return out.join(QLatin1Char('\n'));
}

bool isImage(const library::FrameNavigationArtworkKind& kind)
{
    return std::holds_alternative<library::FrameNavigationArtworkKind::Image>(kind.value);
}

} // namespace

// --- the picture ---

FramePreviewImage::FramePreviewImage(Request entry, const themes::ResolvedTheme& theme,
    FramePreviewPresentation& presentation, FramePreviewModels& models, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_theme(theme)
    , m_presentation(presentation)
    , m_models(models)
{
    setObjectName(QStringLiteral("frame.preview.image"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(label());
}

// Pending load callbacks hold only a weak pointer to this flag, so one that arrives late finds it
// false or gone and does nothing.
FramePreviewImage::~FramePreviewImage()
{
    *m_alive = false;
}

void FramePreviewImage::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    // Set before the refresh, because read() returns no key while this is false.
    m_reading = reading;
    refresh();
}

void FramePreviewImage::setEntry(Request entry)
{
    m_entry = std::move(entry);
    refresh();
}

void FramePreviewImage::refresh()
{
    // Runs first because it may drop the loaded picture, on which both the label and the next
    // paint depend.
    startLoad();
    setAccessibleName(label());
    update();
}

// Names the source to load as a key of kind, source and readiness, or none. Image artwork is tried
// first, then a saved tab, then a bookmark cover; a source that cannot be read yet falls through
// to the next. Readiness is part of the key, so a source that becomes ready counts as a new read.
std::optional<FramePreviewImage::Read> FramePreviewImage::read() const
{
    if (!m_reading)
        return std::nullopt;
    if (const auto* image = std::get_if<library::FrameNavigationArtworkKind::Image>(&m_entry.content.artwork.value))
        if (m_models.hasLibrary() && m_models.ready())
            return Read {Read::Kind::image, image->asset.text(), true};
    if (const auto* tab = std::get_if<Request::TabID>(&m_entry.id.value); tab && m_entry.savedFrame)
        if (const auto source = m_models.tabPreviewSource(*m_entry.savedFrame, tab->plenix))
            return Read {Read::Kind::tab, *source, m_models.previewReady(*m_entry.savedFrame)};
    if (m_entry.bookmarkCover && m_models.hasLibrary()) {
        // A live page cover wins in shownPicture anyway, so the stored one is not loaded.
        if (m_entry.pageArtwork && m_entry.pageArtwork->cover.get())
            return std::nullopt;
        if (m_models.underPressure())
            return std::nullopt;
        return Read {Read::Kind::bookmark,
            m_entry.bookmarkCover->bookmark.text() + " " + m_entry.bookmarkCover->address, true};
    }
    return std::nullopt;
}

// Picks the picture to paint: the page's live cover first, then the loaded one. When reading has
// stopped, the loaded picture stays whatever its source, so a card that is fading out does not go
// blank.
QImage FramePreviewImage::shownPicture() const
{
    if (m_entry.pageArtwork)
        if (const auto cover = m_entry.pageArtwork->cover.get(); cover && !cover->isNull())
            return *cover;
    if (!m_loaded)
        return {};
    if (!m_reading)
        return m_loaded->second;
    const auto current = read();
    // A picture of the same source stays while a read of it with another readiness loads.
    if (current && current->kind == m_loaded->first.kind && current->source == m_loaded->first.source)
        return m_loaded->second;
    return {};
}

// Only the sample and roadmap kinds have a built-in drawing; the others give none and end up with
// the "unavailable" artwork.
std::optional<QString> FramePreviewImage::fallback(const library::FrameNavigationArtworkKind& kind)
{
    if (std::holds_alternative<library::FrameNavigationArtworkKind::ChatSample>(kind.value))
        return QStringLiteral("VazuzOrovuzaDadod");
    if (std::holds_alternative<library::FrameNavigationArtworkKind::TrackerSample>(kind.value)
        || std::holds_alternative<library::FrameNavigationArtworkKind::Roadmap>(kind.value))
        return QStringLiteral("FrameFixtureRoadmap");
    return std::nullopt;
}

std::optional<QString> FramePreviewImage::fallbackName() const
{
    if (!shownPicture().isNull())
        return std::nullopt;
    return fallback(m_entry.content.artwork);
}

QImage FramePreviewImage::builtIn(const QString& name)
{
    QSvgRenderer renderer(QStringLiteral(":/frames/preview/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    // Rendered at twice the default size, so a 160 by 90 drawing becomes 320 by 180 pixels and
    // stays sharper when scaled up.
    QImage image(renderer.defaultSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QString FramePreviewImage::label() const
{
    const QString title = QString::fromStdString(m_entry.content.title);
    // Built-in artwork counts as a preview here, so the label matches what paintEvent shows.
    if (!shownPicture().isNull() || fallback(m_entry.content.artwork))
        return tr("Preview of %1").arg(title);
    return tr("Preview unavailable for %1").arg(title);
}

// Starts a load only when the key from read() differs from the last one, so it can be called on
// every refresh.
void FramePreviewImage::startLoad()
{
    const auto key = read();
    // `m_task` is empty until the first call, which differs from holding "no key"; the first call
    // therefore always goes on.
    if (m_task && *m_task == key)
        return;
    // A new key cancels the load under way.
    m_task = key;
    // Cancelling only means numbering: an older load may still finish, but keep() rejects it by
    // its generation.
    const std::uint64_t generation = ++m_generation;
    if (!key) {
        // Without a key the picture is dropped only while reading; a hidden preview keeps it for
        // its fade or for being shown again.
        if (m_reading)
            m_loaded.reset();
        return;
    }
    // The picture for this very key is still held, as when a card is hidden and shown again, so
    // nothing is loaded.
    if (m_loaded && m_loaded->first == *key)
        return;
    // Another kind or source must not show the old picture; if only readiness changed, it stays
    // until the new one arrives.
    if (!m_loaded || m_loaded->first.kind != key->kind || m_loaded->first.source != key->source)
        m_loaded.reset();
    ++m_loads;
    // The callback captures its own key and generation, so keep() can compare them with the state
    // at the time it arrives.
    const auto done = [this, alive = std::weak_ptr(m_alive), key = *key, generation](QImage picture) {
        if (const auto live = alive.lock(); live && *live)
            keep(key, generation, std::move(picture));
    };
    switch (key->kind) {
    case Read::Kind::tab: {
        const auto* tab = std::get_if<Request::TabID>(&m_entry.id.value);
        if (tab && m_entry.savedFrame)
            m_models.cachedCover(*m_entry.savedFrame, tab->plenix, done);
        break;
    }
    case Read::Kind::image:
        if (const auto* image = std::get_if<library::FrameNavigationArtworkKind::Image>(&m_entry.content.artwork.value))
            m_models.imageTabPreview(image->asset, done);
        break;
    case Read::Kind::bookmark:
        if (m_entry.bookmarkCover)
            m_models.storedBookmarkCover(*m_entry.bookmarkCover, done);
        break;
    }
}

void FramePreviewImage::keep(const Read& key, std::uint64_t generation, QImage picture)
{
    // Nothing shows for a failure, and nothing is tried again until the read changes.
    if (picture.isNull())
        return;
    // A result counts only if no newer load began, the preview is still visible for this same
    // entry, and the source still reads the same. Otherwise a late picture could appear under
    // another title.
    const auto& request = m_presentation.request();
    if (generation != m_generation || !m_presentation.visible() || !request || request->id != m_entry.id
        || read() != key)
        return;
    m_loaded = std::pair {key, std::move(picture)};
    setAccessibleName(label());
    update();
}

void FramePreviewImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, radius, radius);
    painter.setClipPath(clip);
    const QImage picture = shownPicture();
    const auto drawFilled = [&](const QImage& image, bool topAligned) {
        // Scales to cover the area and lets the clip cut the rest: 800 by 600 in 300 by 200
        // becomes 300 by 225, losing 25 at the bottom when top-aligned or 12.5 at each end when
        // centred.
        const QSizeF size = QSizeF(image.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        const double y = topAligned ? bounds.top() : bounds.center().y() - size.height() / 2;
        painter.drawImage(QRectF(QPointF(bounds.center().x() - size.width() / 2, y), size), image);
    };
    if (!picture.isNull()) {
        if (isImage(m_entry.content.artwork)) {
            // An image tab fits whole, centred.
            const QSizeF size = QSizeF(picture.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
        } else {
            // A page fills the area from its top.
            drawFilled(picture, true);
        }
    } else if (const auto name = fallback(m_entry.content.artwork)) {
        drawFilled(builtIn(*name), false);
    } else {
        const QColor ink = themeColour(m_theme.tooltip.text);
        const QFont font = uikit::ChromeTypography::label();
        const double textHeight = QFontMetricsF(font).height();
        const double artwork = uikit::ChromeContentArtworkMetrics::of(uikit::ChromeContentArtworkSize::prominent).side;
        // Centres artwork, a gap of 4 and one text line as a block: a side of 40 and a text height
        // of 16 make 60, so it starts 30 above the middle.
        const double top = bounds.center().y() - (artwork + 4 + textHeight) / 2;
        uikit::drawContentArtwork(painter, uikit::ChromeContentArtworkSource::unavailable(),
            uikit::ChromeContentArtworkSize::prominent, QRectF(bounds.left(), top, bounds.width(), artwork), ink, true,
            &m_theme);
        painter.setPen(ink);
        painter.setFont(font);
        painter.drawText(QRectF(bounds.left(), top + artwork + 4, bounds.width(), textHeight), Qt::AlignCenter,
            tr("Preview unavailable"));
    }
    painter.setClipping(false);
    QPen border(themeColour(m_theme.tooltip.border), 1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // The whole line lies inside the clip.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

// --- the card ---

FramePreviewCard::FramePreviewCard(const Request& request, FramePreviewPresentation& presentation,
    const themes::ResolvedTheme& theme, bool reduceMotion, FramePreviewModels& models, QWidget* parent)
    : FramePreviewCardView(parent)
    , m_request(request)
    , m_presentation(presentation)
    , m_theme(theme)
    , m_reduceMotion(reduceMotion)
    , m_models(models)
{
    setObjectName(QStringLiteral("frame.preview"));
    // Makes Qt send the hover events that event() relies on.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("frame.preview.title"));
    m_title->setFont(titleFont());
    // The labels let the mouse through, so they do not come between the pointer and the card.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("frame.preview.source"));
    m_source->setFont(uikit::ChromeTypography::tooltip());
    m_source->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark = new rail::UnreadTabMark(false, themes::ThemeRole::elevated, this);
    uikit::setBrowserTheme(this, theme);
    uikit::ChromeButton::Configuration archive;
    archive.title = tr("Archive Tab");
    archive.identifier = QStringLiteral("frame.archive");
    archive.variant = uikit::ChromeButtonVariant::ghost;
    archive.size = uikit::ChromeButtonSize::medium;
    archive.showsHelp = true;
    archive.action = [this] {
        // The card goes first; the row's archive then changes the rail.
        const auto action = m_request.action;
        // The action was copied to a local first, so archiving needs nothing from the card once
        // cancelling has run.
        m_presentation.cancel(std::nullopt);
        if (action && action->archive)
            action->archive();
    };
    m_archive = new uikit::ChromeButton(std::move(archive),
        new island::PlenixIslandGlyph(QStringLiteral("PlenixDelete")), this);
    m_image = new FramePreviewImage(request, theme, presentation, models, this);
    m_fade = new QGraphicsOpacityEffect(this);
    // Starts fully transparent; appear() raises the opacity when the presentation is visible.
    m_fade->setOpacity(0);
    setGraphicsEffect(m_fade);
    // Listens to the whole application, because focus may land on a child such as the archive
    // button, which sends the card no focus event.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    // Recorded before the first apply(), so an opening already under way is not taken for a new
    // one there; the end of the constructor handles it instead.
    m_keyboardSeen = presentation.keyboardRequest();
    // Each change only queues apply(), so it runs from the event loop and not inside the
    // notification. The weak flag guards the notification itself, and Qt drops the queued call if
    // the card is destroyed first.
    for (const library::ObservableBase* observed : {&presentation.observedVisible(), &presentation.observedRequest(),
             &presentation.observedKeyboardRequest(), &presentation.observedWantsFocus()})
        m_observations.push_back(observed->subscribe([this, alive = std::weak_ptr(m_alive)] {
            if (const auto live = alive.lock(); live && *live)
                QMetaObject::invokeMethod(
                    this, [this] { apply(); }, Qt::QueuedConnection);
        }));
    apply();
    // A card made for a keyboard opening takes the keyboard at once.
    if (presentation.wantsFocus() && presentation.visible())
        QMetaObject::invokeMethod(
            this, [this] { takeKeyboard(); }, Qt::QueuedConnection);
}

// The flag is cleared before the subscriptions are released, so a notification in between does
// nothing.
FramePreviewCard::~FramePreviewCard()
{
    *m_alive = false;
    m_observations.clear();
    m_reads.clear();
}

void FramePreviewCard::setRequest(const Request& request)
{
    // Done while `m_request` is still the old one, so the end of the hover is reported under the
    // id it began with.
    if (!(m_request.id == request.id))
        setHovered(false);
    m_request = request;
    m_image->setEntry(request);
    apply();
}

void FramePreviewCard::refresh()
{
    apply();
}

QString FramePreviewCard::titleText() const
{
    return m_title->text();
}

std::optional<QString> FramePreviewCard::sourceText() const
{
    // Tests isHidden() and not isVisible(), which would also be false whenever the card itself is
    // not on screen. The line returned is the full one, not the elided text of the label.
    if (m_source->isHidden())
        return std::nullopt;
    return m_sourceLine;
}

bool FramePreviewCard::showsUnreadDot() const
{
    return m_mark->isVisible();
}

double FramePreviewCard::shownOpacity() const
{
    return m_fade->opacity();
}

// Tests against the rounded outline, so the cut-off corners count as outside.
bool FramePreviewCard::containsPoint(QPointF point) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    return shape.contains(point);
}

int FramePreviewCard::headingHeight(int width) const
{
    const double lineHeight = QFontMetricsF(titleFont()).lineSpacing();
    // The line count comes from the last layoutParts(), not from `width`, so the title must be
    // laid out before this is asked. Two lines at a spacing of 16.5 give 33, plus the source
    // line's height when that is shown.
    const int lines = m_titleLines;
    (void)width;
    return int(std::ceil(lineHeight * lines)) + (m_source->isHidden() ? 0 : sourceHeight);
}

QSize FramePreviewCard::measure(int width) const
{
    // A short heading does not shrink the header below its minimum; a tall one grows it, with
    // padding above and below.
    const int header = std::max(headerMinimum, headingHeight(width) + 2 * padding);
    return {width, header + FramePreviewImage::height + 2 * padding};
}

// Brings the whole card in line with the presentation and the models. It can run any number of
// times: hover, focus, fading and loading each act only on a change.
void FramePreviewCard::apply()
{
    const bool tab = std::holds_alternative<Request::TabID>(m_request.id.value);
    // Each evaluation subscribes to what it read of the window's models.
    m_reads.clear();
    // Collects the model properties read from here on; the old subscriptions were just dropped, so
    // only what this pass read can trigger the next one.
    library::ObservationScope scope;
    const bool unread = tab && m_request.savedFrame && m_models.hasLibrary() && m_models.unread(*m_request.savedFrame);
    const std::optional<std::string> source =
        tab && m_request.savedFrame ? m_models.previewSource(*m_request.savedFrame) : std::nullopt;
    const bool visible = m_presentation.visible();
    const auto& current = m_presentation.request();
    // The presentation may have moved on to another request, so being visible is not enough: the
    // ids must match too.
    const bool shown = visible && current && current->id == m_request.id;
    m_image->setReading(shown);
    // Repeated even if the reading state did not change, so that a source that has become ready
    // starts its load, and so that the picture's own reads fall within the scope.
    m_image->refresh();
    for (const auto* property : scope.accessed())
        m_reads.push_back(property->subscribe([this, alive = std::weak_ptr(m_alive)] {
            if (const auto live = alive.lock(); live && *live)
                QMetaObject::invokeMethod(
                    this, [this] { apply(); }, Qt::QueuedConnection);
        }));

    // Visibility is settled before layoutParts(), which reserves room for the dot, source and
    // button according to it.
    m_mark->setUnread(unread);
    m_mark->setVisible(unread);
    m_source->setVisible(source.has_value());
    m_sourceLine = source ? tr("Opened from %1").arg(QString::fromStdString(*source)) : QString();
    m_archive->setVisible(m_request.action.has_value());
    setAccessibleName(QString::fromStdString(m_request.content.title));
    layoutParts();
    appear();
    // Focus on each new keyboard opening that asks for it.
    const std::int64_t keyboard = m_presentation.keyboardRequest();
    if (keyboard != m_keyboardSeen) {
        // Marked as seen even when focus is not taken, so one opening is handled once and a later
        // pass cannot steal the keyboard for it.
        m_keyboardSeen = keyboard;
        if (m_presentation.wantsFocus() && shown)
            takeKeyboard();
    }
}

void FramePreviewCard::takeKeyboard()
{
    // The application's focus signal may follow with the same widget; focusChanged() then finds no
    // difference and reports nothing twice.
    setFocus(Qt::OtherFocusReason);
    // Reported at once, not only when the window's focus change arrives.
    focusChanged(QApplication::focusWidget());
}

// Places the parts by hand from the card's width. The order matters: the elided title fixes the
// line count, that gives the heading height, and everything below is positioned from it.
void FramePreviewCard::layoutParts()
{
    const int width = this->width();
    const int buttonSide = m_archive->isVisible() ? std::max(32, m_archive->sizeHint().height()) : 0;
    const int inset = m_mark->isVisible() ? unreadInset : 0;
    const int textLeft = padding + 4 + inset;
    // Leaves what remains beside the button, never below zero. With a padding of 8, a width of
    // 300, a 32-point button and no dot, the text starts at 12 and gets 300 - 12 - 8 - 36 - 4 =
    // 240.
    const int textWidth = std::max(0, width - textLeft - padding - (buttonSide ? buttonSide + 4 : 0) - 4);
    const QString title = QString::fromStdString(m_request.content.title);
    // The title may use two lines, but only one when the source line is shown under it.
    m_title->setText(elided(title, titleFont(), textWidth, m_source->isHidden() ? 2 : 1, &m_titleLines));
    const int heading = headingHeight(width);
    const int header = std::max(headerMinimum, heading + 2 * padding);
    // Centres the heading in the header: a header of 48, a padding of 8 and a heading of 20 give 8
    // + 12 / 2 = 14.
    const int titleTop = padding + (header - 2 * padding - heading) / 2;
    const int titleHeight = heading - (m_source->isHidden() ? 0 : sourceHeight);
    m_title->setGeometry(textLeft, titleTop, textWidth, titleHeight);
    m_source->setGeometry(textLeft, titleTop + titleHeight, textWidth, sourceHeight);
    // Elided afresh from the whole line at each width.
    m_source->setText(QFontMetricsF(m_source->font()).elidedText(m_sourceLine, Qt::ElideRight, textWidth));
    const double firstLine = QFontMetricsF(titleFont()).lineSpacing();
    // The dot is centred on the title's first line, not on the whole heading: a line spacing of 16
    // puts it 3 below the top.
    m_mark->setGeometry(padding + 4, titleTop + int((firstLine - 10) / 2), 10, 10);
    if (buttonSide)
        m_archive->setGeometry(width - padding - buttonSide, padding + (header - 2 * padding - buttonSide) / 2,
            buttonSide, buttonSide);
    m_image->setGeometry(padding, header, std::max(0, width - 2 * padding), FramePreviewImage::height);
    const QColor primary = themeColour(uikit::roleColor(m_theme.shell, themes::ThemeRole::textPrimary));
    const QColor secondary = themeColour(uikit::roleColor(m_theme.shell, themes::ThemeRole::textSecondary));
    // The HexArgb form carries the theme colour's alpha into the style sheet, which a plain
    // #RRGGBB would lose.
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(primary.name(QColor::HexArgb)));
    m_source->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(secondary.name(QColor::HexArgb)));
}

void FramePreviewCard::appear()
{
    const bool visible = m_presentation.visible();
    // apply() calls this on every pass, so only a real change of visibility starts a fade.
    if (m_shownVisible == visible)
        return;
    m_shownVisible = visible;
    const double target = visible ? 1 : 0;
    if (!m_opacity) {
        m_opacity = new uikit::ChromeSpringAnimation(uikit::SpringAnimation {uikit::Spring::fromResponse(0.15, 1.0), 0,
                                                         QEasingCurve::Linear},
            this);
        // The start value is set before connecting, so it does not reach the fade effect by
        // itself.
        m_opacity->setValue(0.0);
        connect(m_opacity, &uikit::ChromeSpringAnimation::valueChanged, this,
            [this](const QVariant& value) { m_fade->setOpacity(std::clamp(value.toDouble(), 0.0, 1.0)); });
    }
    if (m_reduceMotion) {
        // A short fade stands in for the spring.
        auto* fade = new QVariantAnimation(this);
        uikit::ChromeMotion::emphasis().apply(*fade);
        // Begins at the opacity now on screen, so a fade reversed halfway does not jump.
        fade->setStartValue(m_fade->opacity());
        fade->setEndValue(target);
        connect(fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_fade->setOpacity(value.toDouble()); });
        // A new animation is made for each change, and it deletes itself when it ends.
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    m_opacity->animateTo(target);
}

void FramePreviewCard::setHovered(bool hovered)
{
    // Hover moves arrive continuously, so only entering and leaving are passed on.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_presentation.cardHover(hovered, m_request.id);
}

void FramePreviewCard::focusChanged(QWidget* now)
{
    // Focus on the card or on anything inside it counts, so moving between the card and its button
    // is not reported as a loss.
    const bool focused = now && (now == this || isAncestorOf(now));
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_presentation.cardFocus(focused, m_request.id);
}

bool FramePreviewCard::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Moves are tested as well as entry, because the pointer can cross a rounded corner
        // without leaving the widget's rectangle.
        setHovered(containsPoint(static_cast<QHoverEvent*>(event)->position()));
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovered(false);
        break;
    default:
        break;
    }
    // Every event still goes on to the base class, hover included, so normal widget handling is
    // kept.
    return FramePreviewCardView::event(event);
}

void FramePreviewCard::keyPressEvent(QKeyEvent* event)
{
    // The arrow that closes the card depends on its placement: Down for a card placed above, Left
    // otherwise. Escape works for both.
    const int back = m_request.placement == Request::Placement::above ? Qt::Key_Down : Qt::Key_Left;
    if (event->key() == Qt::Key_Escape || event->key() == back) {
        m_presentation.dismiss();
        event->accept();
        return;
    }
    // Ignoring the other keys lets Qt offer them to the parent widget.
    event->ignore();
}

void FramePreviewCard::resizeEvent(QResizeEvent* event)
{
    FramePreviewCardView::resizeEvent(event);
    // Line breaks, elision and the button's place all depend on the width, so each resize lays
    // everything out again.
    layoutParts();
}

void FramePreviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the surface is painted here; the labels, the button and the picture are child widgets
    // that draw themselves on top.
    uikit::ChromeFloatingSurface {m_theme, radius, uikit::accessibilityReduceTransparency(this)}.paint(painter,
        QRectF(rect()));
}

} // namespace plenix::frames::preview
