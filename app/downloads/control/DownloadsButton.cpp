/*
 * Builds the downloads button from three widgets: a card that shows the byte fraction, a chrome
 * button over it and the glyph inside that button. Changes to the presentation's phase or to the
 * shelf's bytes, active count or receipt lead to refresh(), which rebuilds the button's
 * configuration and hands the fraction to the card. Clicks, hover and focus go the other way, into
 * the presentation. With a parent widget the card is a sibling of this one, so placing, hiding and
 * destroying the button have to cover the card as well.
 */
#include "app/downloads/control/DownloadsButton.h"

#include "app/frames/zoom/WebFrameSurface.h"
#include "app/uikit/ChromeButton.h"

#include <algorithm>

namespace plenix::downloads {

std::optional<double> downloadsButtonFraction(const DownloadShelf* shelf)
{
    if (!shelf)
        return std::nullopt;
    const DownloadByteTotals& bytes = shelf->bytes.peek();
    // A single download of unknown size makes the whole fraction unknown. The test on expected
    // also keeps a zero divisor out of the division below.
    if (bytes.unknown != 0 || bytes.expected <= 0)
        return std::nullopt;
    if (bytes.received >= bytes.expected)
        return 1.0;
    // One division of the exact sums, in millionths.
    const DownloadDecimal millionths = bytes.received * 1'000'000 / bytes.expected;
    // For example, 250 of 1000 bytes give 250000 millionths, which becomes 0.25.
    return std::min(double(millionths) / 1e6, 1.0);
}

std::string downloadsButtonValue(DownloadsPresentation::Phase phase, const std::optional<std::string>& status)
{
    // Every phase other than open counts as collapsed.
    std::string value = phase == DownloadsPresentation::Phase::open ? "Expanded" : "Collapsed";
    if (status)
        value += ", " + *status;
    return value;
}

DownloadsButton::DownloadsButton(DownloadsPresentation& presentation, DownloadShelf* shelf, themes::ResolvedTheme theme,
    bool reduced, QWidget* parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_shelf(shelf)
    , m_theme(std::move(theme))
    , m_reduced(reduced)
{
    setObjectName(QStringLiteral("downloads.control"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The card is the button's sibling beneath it: its shadows reach past the square, which
    // alone takes the pointer.
    m_surface = new frames::zoom::WebFrameSurface(m_theme, cornerRadius, fraction(), m_reduced, parent ? parent : this);
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A guarded pointer beside the plain one: it turns null if the parent deletes the card first,
    // which the destructor has to know.
    m_surfaceAlive = m_surface;
    m_glyph = new DownloadReceiverGlyph(m_shelf, m_reduced);
    m_button = new uikit::ChromeButton({}, m_glyph, this);
    const auto changed = [this] { refresh(); };
    m_observations.push_back(m_presentation.phase.subscribe(changed));
    if (m_shelf) {
        m_observations.push_back(m_shelf->bytes.subscribe(changed));
        m_observations.push_back(m_shelf->activeCount.subscribe(changed));
        m_observations.push_back(m_shelf->receipt.subscribe(changed));
    }
    connect(m_button, &uikit::ChromeButton::focusChanged, this,
        [this](bool focused) { m_presentation.buttonFocused.set(focused); });
    m_button->installEventFilter(this);
    // Needs both m_button and m_surface, so it runs only after they are created.
    refresh();
    placeSquare(QRect(0, 0, side, side));
}

DownloadsButton::~DownloadsButton()
{
    // The card is the parent's child: it goes with the button unless the parent takes it first.
    if (m_surfaceAlive && m_surfaceAlive->parent() != this)
        m_surfaceAlive->deleteLater();
}

bool DownloadsButton::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer over the button keeps it on screen.
    if (watched == m_button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        m_presentation.hovering.set(event->type() == QEvent::Enter);
    // The event is only observed here and passed on, so the chrome button still gets its own hover
    // events.
    return QWidget::eventFilter(watched, event);
}

void DownloadsButton::refresh()
{
    uikit::ChromeButton::Configuration c;
    c.title = QStringLiteral("Downloads");
    c.identifier = QStringLiteral("downloads.button");
    c.variant = uikit::ChromeButtonVariant::expandingGhost;
    c.size = uikit::ChromeButtonSize::standalone;
    c.isPresented = m_presentation.phase.peek() == DownloadsPresentation::Phase::open;
    c.artworkHoverEnabled = true;
    c.showsHelp = true;
    c.tooltipEnabled = true;
    c.accessibilityStatus = QString::fromStdString(
        downloadsButtonValue(m_presentation.phase.peek(), m_shelf ? m_shelf->status() : std::nullopt));
    c.focusOnActivation = false;
    c.action = [this] { m_presentation.toggle(); };
    m_button->setConfiguration(std::move(c));
    m_surface->setProgress(fraction());
}

void DownloadsButton::setTheme(const themes::ResolvedTheme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    m_surface->setTheme(theme);
}

void DownloadsButton::setReduced(bool reduced)
{
    m_reduced = reduced;
    m_surface->setReduced(reduced);
    m_glyph->setReduced(reduced);
}

void DownloadsButton::setButtonVisible(bool visible)
{
    // A button hidden under the pointer must not leave hovering set, because that flag would keep
    // asking for the button to be shown.
    if (!visible)
        m_presentation.hovering.set(false);
    m_glyph->setButtonVisible(visible);
    setVisible(visible);
    m_surface->setVisible(visible);
}

void DownloadsButton::placeSquare(const QRect& square)
{
    setGeometry(square);
    m_button->setGeometry(rect());
    // A card that is a child takes this widget's own coordinates, a sibling takes the parent's.
    // Stacking beneath works only between siblings, hence the second test.
    m_surface->placeCard(m_surface->parent() == this ? rect() : square);
    if (m_surface->parent() != this)
        m_surface->stackUnder(this);
}

QRect DownloadsButton::square() const
{
    return geometry();
}

} // namespace plenix::downloads
