/*
 * Lists the sites that hold cookies and lets the user refresh the list or remove one site's
 * cookies. SiteCookies holds the state: its changed signal runs render, which brings the model,
 * delegate, spinner, texts and alert into line with it. Input goes the other way, as Refresh, the
 * painted Remove button, the Delete key and the alert's answer call SiteCookies. m_selection keeps
 * the chosen site by value, so it outlives a model reset, and m_syncingSelection silences
 * selectionChanged while the code itself moves the selection.
 */
#include "app/settings/CookieSettingsSheet.h"

#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/SettingsMotion.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ViewEnvironment.h"

#include <QBoxLayout>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace plenix::settings {

namespace {

const QString removeLabel = QStringLiteral("Remove\u2026");

} // namespace

QString cookieCountText(std::int64_t count)
{
    // Only exactly 1 takes the singular; zero reads "0 cookies".
    if (count == 1)
        return QObject::tr("1 cookie");
    return QString::number(count) + QObject::tr(" cookies");
}

void CookieSiteListModel::setSites(const std::vector<sdk::ChromiumCookieSite>& sites)
{
    // A model reset makes the view drop its selection and current row, so an equal listing must
    // not cause one.
    if (sites == m_sites)
        return;
    beginResetModel();
    m_sites = sites;
    endResetModel();
}

int CookieSiteListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : static_cast<int>(m_sites.size());
}

QVariant CookieSiteListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& site = m_sites[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case siteRole:
        return QString::fromStdString(site.site);
    case countTextRole:
        return cookieCountText(site.count);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(site.site) + QLatin1String(", ") + cookieCountText(site.count);
    default:
        return {};
    }
}

// Both paint and editorEvent take the rectangle from here, so the area that reacts to a click is
// the area that was drawn.
QRect CookieSiteDelegate::removeButtonRect(const QRect& row)
{
    const auto metrics = uikit::ChromeActionButtonStyle::metrics(uikit::ChromeActionButtonStyle::Variant::secondary);
    const int width = int(std::ceil(58 + metrics.leadingInset + metrics.trailingInset));
    const int height = int(std::ceil(metrics.height));
    // QRect::right() is left + width - 1, hence the + 1. For a row from 0 with width 400 and a
    // button 100 wide, x is 399 - 16 - 100 + 1 = 284; the button covers 284 to 383 and leaves 16
    // pixels free.
    return {row.right() - 16 - width + 1, row.center().y() - height / 2, width, height};
}

QSize CookieSiteDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 53));
    return size;
}

void CookieSiteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for its rows, so the font, pen and antialiasing set here must not
    // carry over to the next row.
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(170));
    const QRect button = removeButtonRect(option.rect);
    const QString count = index.data(CookieSiteListModel::countTextRole).toString();
    const QFont countFont = settingsFont(14, QFont::Normal);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    // The row is laid out from the right: button, gap of 14, count, gap of 14, and the site gets
    // the rest. With the button at 284 and a count 60 wide, the count starts at 210 and the site
    // runs from 16 for 180 pixels, up to 196.
    const QRect countRect(button.left() - 14 - countWidth, option.rect.top(), countWidth, option.rect.height());
    // In a narrow row the remainder would be negative; the width then stays at 0.
    const QRect siteRect(option.rect.left() + 16, option.rect.top(),
        std::max(0, countRect.left() - 14 - option.rect.left() - 16), option.rect.height());
    const QFont siteFont = settingsFont(13, QFont::Medium);
    painter->setFont(siteFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(siteRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(siteFont).elidedText(index.data(CookieSiteListModel::siteRole).toString(), Qt::ElideMiddle,
            siteRect.width()));
    painter->setFont(countFont);
    painter->setPen(uikit::resolveStyleColor(uikit::PlatformColor::secondaryForeground, option.palette));
    painter->drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);

    const auto variant = uikit::ChromeActionButtonStyle::Variant::secondary;
    const auto metrics = uikit::ChromeActionButtonStyle::metrics(variant);
    const auto theme = option.widget ? uikit::browserTheme(option.widget) : std::nullopt;
    // The first flag follows m_removing, the same field that makes editorEvent drop clicks, so
    // look and behaviour change together.
    const uikit::ChromeActionButtonStyle::State state {!m_removing, false, false};
    QPainterPath plate;
    plate.addRoundedRect(button, metrics.cornerRadius, metrics.cornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(plate,
        uikit::resolveStyleColor(uikit::ChromeActionButtonStyle::fill(variant, theme, state), option.palette));
    painter->setFont(*metrics.font);
    painter->setPen(
        uikit::resolveStyleColor(uikit::ChromeActionButtonStyle::text(variant, theme, state), option.palette));
    painter->drawText(button, Qt::AlignCenter, removeLabel);
    painter->restore();
}

bool CookieSiteDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    // The button is only painted, so its click is recognised here from the release of the left
    // button inside its rectangle.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && removeButtonRect(option.rect).contains(mouse->position().toPoint())) {
            // Disabled while a removal runs.
            if (!m_removing)
                emit removeRequested(index);
            // The click is used up even while a removal runs, so it does not fall through to the
            // base delegate.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

CookieSettingsSheet::CookieSettingsSheet(SiteCookies* cookies, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_cookies(cookies)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(new SettingsHeading(QStringLiteral("Sites with cookies")));
    header->addStretch(1);
    m_spinner = new QProgressBar;
    m_spinner->setRange(0, 0); // a busy indicator
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 16);
    m_spinner->setAccessibleName(tr("Updating cookies"));
    header->addWidget(m_spinner);
    m_refresh = new uikit::ChromeActionButton(tr("Refresh"), settingsAction(false));
    header->addWidget(m_refresh);
    column->addLayout(header);

    m_list = new QListView;
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The list's own background stays hidden: the page shows through, inside the outline.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    // A view does not take ownership of its model or delegate, so the list is made the parent of
    // both.
    m_model = new CookieSiteListModel(m_list);
    m_delegate = new CookieSiteDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The empty text lies over the list outside any layout; the filter re-centres it when the list
    // is resized.
    m_list->installEventFilter(this);
    new SettingsOutline(m_list);
    m_empty = new SettingsDetail(tr("No cookies stored"), m_list);
    m_empty->setWordWrap(false);
    m_empty->setAlignment(Qt::AlignCenter);
    // Clicks over the text go through to the list.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_list, 1);

    m_message = new SettingsDetail(QString());
    column->addWidget(m_message);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(false, std::move(dismiss), content);
    outer->addWidget(m_pane);

    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_cookies)
            m_cookies->refresh();
    });
    connect(m_delegate, &CookieSiteDelegate::removeRequested, this, [this](const QModelIndex& index) {
        // The index comes from the view, so the row is checked against the current model before it
        // picks a site.
        if (m_cookies && index.row() < m_model->rowCount())
            m_cookies->requestRemoval(m_model->sites()[static_cast<std::size_t>(index.row())]);
    });
    // Both signals lead to one slot. It reads the selection afresh each time, so being called
    // twice for one click does no harm.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { selectionChanged(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    // The platform's Delete while the list has focus.
    auto* remove = new QShortcut(QKeySequence::Delete, m_list);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { deleteCommand(); });
    if (m_cookies)
        connect(m_cookies, &SiteCookies::changed, this, [this] { render(); });
    // The changed signal reports later changes only; this call shows the state that exists
    // already.
    render();
}

CookieSettingsSheet::~CookieSettingsSheet()
{
    // The alert's parent is the window, not this sheet, so it would otherwise remain after the
    // sheet is destroyed.
    if (m_alert)
        delete m_alert.data();
}

bool CookieSettingsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        placeEmptyText();
    return QWidget::eventFilter(watched, event);
}

void CookieSettingsSheet::placeEmptyText()
{
    // The label must have the size of its text before it is centred. In a list of 400 by 300, a
    // label of 120 by 20 goes to (140, 140).
    m_empty->adjustSize();
    m_empty->move((m_list->width() - m_empty->width()) / 2, (m_list->height() - m_empty->height()) / 2);
}

// Can run at any time and any number of times: each part is set from the current state of
// SiteCookies, not from what changed.
void CookieSettingsSheet::render()
{
    if (!m_cookies)
        return;
    const bool busy = m_cookies->busy();
    const auto message = m_cookies->message();
    m_delegate->setRemoving(m_cookies->removing());
    if (m_cookies->sites() != m_model->sites()) {
        // Resetting the model and choosing a row again would otherwise reach selectionChanged,
        // which could clear or overwrite m_selection before the loop below has used it.
        m_syncingSelection = true;
        m_model->setSites(m_cookies->sites());
        // The selection follows its site into the new listing.
        if (m_selection) {
            const auto& sites = m_model->sites();
            for (std::size_t row = 0; row < sites.size(); ++row)
                if (sites[row].site == m_selection->site) {
                    m_list->setCurrentIndex(m_model->index(static_cast<int>(row)));
                    // The fresh copy carries the new listing's count; the site name alone decides
                    // the match.
                    m_selection = sites[row];
                }
        }
        m_syncingSelection = false;
    }
    // The removing state is not model data, so no model signal repaints the rows when it alone has
    // changed.
    m_list->viewport()->update();
    setShownFaded(m_spinner, busy);
    // "No cookies stored" is held back while busy, when the listing may still change, and while a
    // message is there to explain the state.
    setShownFaded(m_empty, !busy && m_cookies->sites().empty() && !message);
    placeEmptyText();
    // A fading message keeps its last text until it is gone.
    if (message)
        m_message->setText(QString::fromStdString(*message));
    setShownFaded(m_message, message.has_value());
    renderAlert();
}

// The alert is shown exactly while the inventory asks for a confirmation.
void CookieSettingsSheet::renderAlert()
{
    const auto& confirmation = m_cookies->confirmation();
    if (!confirmation) {
        if (m_alert) {
            // m_alert is cleared first, so a nested call finds no alert to close. Deletion is
            // deferred because this can run from within the alert's own finished signal, when
            // confirm or cancel leads to another render.
            QMessageBox* shown = m_alert;
            m_alert = nullptr;
            shown->hide();
            shown->deleteLater();
        }
        return;
    }
    // A further change while the question is open leaves the alert as it is, so there is never a
    // second one.
    if (m_alert)
        return;
    auto* alert = new QMessageBox(window());
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(tr("Remove cookies for ") + QString::fromStdString(confirmation->site) + QStringLiteral("?"));
    alert->setWindowTitle(alert->text());
    alert->setInformativeText(tr("This may sign you out of this site and its subdomains."));
    QPushButton* cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = alert->addButton(tr("Remove cookies"), QMessageBox::DestructiveRole);
    // Escape and the window's close button choose Cancel.
    alert->setEscapeButton(cancel);
    // Enter also chooses Cancel, so removal takes a deliberate choice.
    alert->setDefaultButton(cancel);
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (!m_cookies)
            return;
        // Any way of closing the alert other than the remove button counts as a cancel.
        if (alert->clickedButton() == remove) {
            // The slot is silenced, so m_selection is reset by hand. This comes before confirm, so
            // that a render it sets off has no old selection to restore.
            m_syncingSelection = true;
            m_selection.reset();
            m_list->selectionModel()->clearSelection();
            m_list->setCurrentIndex({});
            m_syncingSelection = false;
            m_cookies->confirm();
        } else {
            m_cookies->cancel();
        }
    });
    m_alert = alert;
    // open returns at once; the answer arrives through the finished handler above.
    alert->open();
}

void CookieSettingsSheet::selectionChanged()
{
    if (m_syncingSelection)
        return;
    // The selection is read from the view, not from the signal's arguments, which lets one slot
    // serve both signals.
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        m_selection.reset();
        return;
    }
    const int row = selected.first().row();
    if (row < m_model->rowCount())
        m_selection = m_model->sites()[static_cast<std::size_t>(row)];
}

void CookieSettingsSheet::deleteCommand()
{
    // Makes the same request as the Remove button, so the Delete key goes through the same
    // confirmation.
    if (m_cookies && m_selection)
        m_cookies->requestRemoval(*m_selection);
}

} // namespace plenix::settings
