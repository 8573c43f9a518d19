/*
 * Draws a content card or a plain action card for one row and keeps its cover picture in step.
 * setRow drives everything: it names the card, starts a cover load, may fetch the fixture covers,
 * then calls place to size the card. PreviewCard measures and paints straight from the preview's
 * members and keeps no copy, so a change to the row, request or pictures must be followed by
 * place. Cover answers come back later through callbacks, which store the picture and call place
 * again. The preview itself paints only the shadow around the card.
 */
#include "app/commandbar/panel/CommandBarPreview.h"

#include "app/commandbar/panel/CommandBarCovers.h"
#include "app/commandbar/panel/CommandBarResultArtwork.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>

namespace plenix::commandbar {

namespace {

QFont titleFont()
{
    QFont font = uikit::ChromeTypography::resultTitle();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
    return font;
}

QFont addressFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.13);
    return font;
}

std::string upperUuid(const std::string& text)
{
    std::string upper = text;
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
    // plain char may hold for bytes outside ASCII.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// Draws `image` over `area`, scaled to fill it and cropped at its middle.
void drawFilled(QPainter& painter, const QImage& image, const QRectF& area)
{
    // Expanding makes the shorter fit spill over: a 100 by 100 image over a 200 by 110 area
    // becomes 200 by 200, and centring hides 45 above and 45 below. Nothing here cuts off the
    // excess, so the caller must set a clip first.
    const QSizeF scaled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    QRectF at(QPointF(), scaled);
    at.moveCenter(area.center());
    painter.drawImage(at, image);
}

} // namespace

// The card itself: the content card with its backing and border, or the action card.
class PreviewCard final : public QWidget {
public:
    explicit PreviewCard(CommandBarPreview& preview)
        : QWidget(&preview)
        , m_preview(preview)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static constexpr int inset = 5;
    static constexpr int titleHeight = 20;
    static constexpr int addressHeight = 18;

    // The height the card needs at `width`.
    int heightFor(int width) const
    {
        const auto& row = m_preview.m_row;
        if (!row)
            return 0;
        if (!CommandBarPreview::usesContentCard(*row))
            return QFontMetrics(titleFont()).lineSpacing() * 2;
        int height = 2 * inset + 6 + titleHeight + 9;
        if (hasAddress())
            height += 1 + addressHeight;
        if (hasCoverArea())
            height += static_cast<int>((width - 2 * inset) / CommandBarPreview::coverAspect);
        return height;
    }

    bool hasAddress() const
    {
        const auto page = m_preview.m_row ? m_preview.m_row->page() : std::nullopt;
        return page && !page->address.empty();
    }
    // A page that names a cover gets its space before the picture is there, so the card does not
    // grow when the fixtures arrive. A loaded picture for a page that names none adds the space
    // only once it has come.
    bool hasCoverArea() const
    {
        if (!m_preview.shownCover().isNull())
            return true;
        const auto page = m_preview.m_row ? m_preview.m_row->page() : std::nullopt;
        return page && page->cover;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& row = m_preview.m_row;
        if (!row)
            return;
        const themes::ResolvedTheme& theme = m_preview.m_theme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QColor ink = uikit::toQColor(theme.actionButton.secondaryText);
        const QString title = QString::fromStdString(row->title());
        if (!CommandBarPreview::usesContentCard(*row)) {
            // The artwork, then the title on at most two lines.
            drawResultArtwork(painter, CommandBarResultArtwork::of(*row), QRectF(0, 0, 20, height()), ink);
            painter.setFont(titleFont());
            painter.setPen(ink);
            // The text starts 8 past the 20 wide artwork, and the width is held at 0 or more for a
            // very narrow card.
            const QRect text(28, 0, std::max(width() - 28, 0), height());
            const QFontMetrics metrics(titleFont());
            QString shown = title;
            // Measured with the same font and word wrap as the drawing below. A title that wraps
            // to three lines is taller than two line spacings and is cut; one or two lines are
            // drawn as they are.
            if (metrics.boundingRect(text, Qt::TextWordWrap, title).height() > 2 * metrics.lineSpacing()) {
                // Two lines at most: the second ends in an ellipsis.
                QTextLayout layout(title, titleFont());
                layout.beginLayout();
                QTextLine first = layout.createLine();
                first.setLineWidth(text.width());
                layout.endLayout();
                // The first line takes what the layout fitted into the width, and all the
                // remaining text goes to the second. Trimming drops the space at the break, which
                // would otherwise indent that line.
                const QString rest = title.mid(first.textLength());
                shown = title.left(first.textLength()) + QLatin1Char('\n')
                    + metrics.elidedText(rest.trimmed(), Qt::ElideRight, text.width());
            }
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown);
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), CommandBarPreview::cardRadius, CommandBarPreview::cardRadius);
        painter.fillPath(shape, uikit::toQColor(theme.shell[themes::ThemeRole::elevated].display));
        QPainterPath border;
        // Half a pixel inwards puts the 1 wide pen wholly inside the widget, where the outer half
        // would otherwise be cut off. The radius shrinks by the same half to stay parallel to the
        // filled shape.
        border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CommandBarPreview::cardRadius - 0.5,
            CommandBarPreview::cardRadius - 0.5);
        painter.strokePath(border, QPen(uikit::toQColor(theme.shell[themes::ThemeRole::borderSubtle].display), 1));

        const int textLeft = inset + 8;
        const int textWidth = std::max(width() - 2 * textLeft, 0);
        int y = inset + 6;
        painter.setFont(titleFont());
        painter.setPen(ink);
        painter.drawText(QRect(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont()).elidedText(title, Qt::ElideRight, textWidth));
        y += titleHeight;
        if (hasAddress()) {
            y += 1;
            const QString address = QString::fromStdString(row->page()->address);
            painter.setFont(addressFont());
            painter.setPen(uikit::toQColor(theme.raisedLoud.sectionHeading));
            painter.drawText(QRect(textLeft, y, textWidth, addressHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(addressFont()).elidedText(address, Qt::ElideRight, textWidth));
            y += addressHeight;
        }
        y += 9;
        if (!hasCoverArea())
            return;
        const double coverWidth = width() - 2 * inset;
        const QRectF cover(inset, y, coverWidth, coverWidth / CommandBarPreview::coverAspect);
        QPainterPath clip;
        clip.addRoundedRect(cover, CommandBarPreview::coverRadius, CommandBarPreview::coverRadius);
        // The clip stays on for the rest of this paint, so the cover has to come last. Until a
        // picture is there, the reserved area shows just the card's fill.
        painter.setClipPath(clip);
        const QImage picture = m_preview.shownCover();
        if (!picture.isNull())
            drawFilled(painter, picture, cover);
    }

private:
    CommandBarPreview& m_preview;
};

// Only placements and history visits go to the loader. Other rows give none, and their picture can
// come only from the fixture covers.
std::optional<CommandBarPreview::CoverRequest> CommandBarPreview::coverRequest(const CommandBarResult& row)
{
    if (const auto* placement = std::get_if<CommandBarResult::Placement>(&row.value))
        return CoverRequest {CoverRequest::Frame {placement->frame}};
    if (const auto* history = std::get_if<CommandBarResult::History>(&row.value))
        return CoverRequest {CoverRequest::History {history->visit}};
    return std::nullopt;
}

// A placement gets the content card even when its row has no page; the card then leaves out the
// address.
bool CommandBarPreview::usesContentCard(const CommandBarResult& row)
{
    return row.page().has_value() || std::holds_alternative<CommandBarResult::Placement>(row.value);
}

QString CommandBarPreview::identifier(const CommandBarResult& row)
{
    if (!usesContentCard(row))
        return QStringLiteral("commandBar.preview.action");
    if (const auto* placement = std::get_if<CommandBarResult::Placement>(&row.value))
        return QStringLiteral("commandBar.preview.") + QString::fromStdString(upperUuid(placement->frame.id.text()));
    const auto page = row.page();
    return QStringLiteral("commandBar.preview.") + QString::fromStdString(page ? page->id : std::string());
}

QColor CommandBarPreview::shadowColor(const themes::ResolvedTheme& theme)
{
    if (theme.input.mode == themes::ThemeMode::dark)
        return uikit::toQColor(theme.contentSurface.shadowSoft.display);
    return QColor(10, 10, 10, 10);
}

CommandBarPreview::CommandBarPreview(themes::ResolvedTheme theme, QWidget* parent, bool coversDelayed)
    : QWidget(parent)
    , m_theme(std::move(theme))
    , m_coversDelayed(coversDelayed)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The card must exist before setTheme, which updates it. Hiding it explicitly keeps it hidden
    // when the preview is shown, until setRow gives it a row.
    m_card = new PreviewCard(*this);
    setTheme(m_theme);
    m_card->hide();
}

void CommandBarPreview::setTheme(themes::ResolvedTheme theme)
{
    m_theme = std::move(theme);
    update();
    m_card->update();
}

void CommandBarPreview::setFixtureCovers(std::map<QString, QImage> covers)
{
    m_fixtureCovers = std::move(covers);
    place();
}

void CommandBarPreview::setRow(std::optional<CommandBarResult> row)
{
    // An equal row leaves the card, its picture and a running load untouched.
    if (row == m_row)
        return;
    m_row = std::move(row);
    m_card->setVisible(m_row.has_value());
    if (m_row) {
        m_card->setObjectName(identifier(*m_row));
        m_card->setAccessibleName(QString::fromStdString(m_row->accessibleName()));
    }
    // The order counts: request drops the picture of the previous row, and only then can place
    // measure the card, since its height depends on whether a cover is shown.
    request();
    waitForFixtureCovers();
    place();
}

// Fetches the fixture covers only when a row's page first names one. The flag keeps a second fetch
// from starting while one runs, and a filled map ends the need for more. If the fetch brings an
// empty map, the next such row asks again.
void CommandBarPreview::waitForFixtureCovers()
{
    const auto page = m_row ? m_row->page() : std::nullopt;
    if (!page || !page->cover || !m_fixtureCovers.empty() || m_waitingForCovers)
        return;
    m_waitingForCovers = true;
    auto* watcher = new QFutureWatcher<CommandBarCovers::Covers>(this);
    // Connected before setFuture, so that a future which is already finished is not missed. The
    // watcher belongs to the preview and goes with it if the preview is destroyed first.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_waitingForCovers = false;
        setFixtureCovers(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(CommandBarCovers::loaded(m_coversDelayed));
}

void CommandBarPreview::request()
{
    std::optional<CoverRequest> wanted = m_row ? coverRequest(*m_row) : std::nullopt;
    // An equal request keeps its running load and its picture.
    if (wanted == m_request && m_requestCount > 0)
        return;
    m_request = std::move(wanted);
    // Raised even when the new row wants no cover, so that an answer still on its way for the old
    // row no longer matches and is dropped.
    const std::int64_t number = ++m_requestCount;
    m_loaded.reset();
    if (!m_request || !m_loader)
        return;
    const QPointer<CommandBarPreview> self = this;
    const CoverRequest asked = *m_request;
    m_loader(asked, [self, number, asked](QImage image) {
        // The preview may be gone by the time the answer comes, so self is tested before its
        // members. A null image stores nothing, which leaves the fixture cover as the choice.
        if (!self || self->m_requestCount != number || image.isNull())
            return;
        self->m_loaded = std::make_pair(asked, std::move(image));
        self->place();
    });
}

// A loaded picture wins over a fixture cover, but only while it belongs to the current request. A
// page whose cover name is not in the map yields a null image, as does having no row.
QImage CommandBarPreview::shownCover() const
{
    if (m_loaded && m_request && m_loaded->first == *m_request)
        return m_loaded->second;
    const auto page = m_row ? m_row->page() : std::nullopt;
    if (page && page->cover)
        if (const auto found = m_fixtureCovers.find(QString::fromStdString(*page->cover));
            found != m_fixtureCovers.end())
            return found->second;
    return {};
}

QRectF CommandBarPreview::cardFrame() const
{
    return QRectF(m_card->geometry());
}

void CommandBarPreview::paintEvent(QPaintEvent*)
{
    // The content card's shadow, 8 deep and 3 down, drawn here: an effect on the card would sit
    // inside the panel's own and not always be redrawn with it.
    if (!m_row || !usesContentCard(*m_row) || !m_card->isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colour = shadowColor(m_theme);
    const QRectF card = cardFrame().translated(0, shadowOffset);
    // Eight filled shapes, each 1 larger, lie over one another, so the tint adds up towards the
    // card and fades outwards. The first has (1 - 1/9) * 0.5, about 0.44 of the colour's alpha,
    // and the last about 0.06.
    for (int step = 1; step <= shadowRadius; ++step) {
        QColor ring = colour;
        ring.setAlphaF(colour.alphaF() * (1.0 - double(step) / (shadowRadius + 1)) * 0.5);
        painter.setBrush(ring);
        const double grow = step;
        painter.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), cardRadius + grow, cardRadius + grow);
    }
}

void CommandBarPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Centres the card vertically within the padding. For a preview 442 by 400 the card is 402 wide;
// needing 280, it sits at y 60. It is never taller than 360 there, which leaves room for the
// shadow, reaching 8 + 3 = 11 below.
void CommandBarPreview::place()
{
    auto* card = static_cast<PreviewCard*>(m_card);
    const int width = std::max(this->width() - 2 * padding, 0);
    const int height = std::min(card->heightFor(width), std::max(this->height() - 2 * padding, 0));
    m_card->setGeometry(padding, (this->height() - height) / 2, width, height);
    m_card->update();
    update();
}

} // namespace plenix::commandbar
