/*
 * Builds the search field, folder row, file list and status block, and keeps them in step with the
 * presentation's query and phase and with the shelf's folder browser. Typed text goes to the
 * presentation first; its observer hands it to the browser, whose changes return through
 * folderChanged, which refreshes rows, location, status, geometry and announcement in that order.
 * relayout works out the target heights and moveViewport brings the drawn height there, at once or
 * by a spring. sizeHint and resizeEvent carry the same vertical arithmetic and have to change
 * together.
 */
#include "app/downloads/control/DownloadsPanelContents.h"

#include "app/downloads/panel/DownloadShelf.h"
#include "app/downloads/views/DownloadRows.h"
#include "app/plenixes/themes/views/ThemeSurfacePainting.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plenix::downloads {

namespace {

// The search field's editor as the presentation's Escape may clear it.
class SearchEditor final : public DownloadsSearchText {
public:
    explicit SearchEditor(QLineEdit* edit)
        : m_edit(edit)
    {
    }
    bool isSearchField() const override { return true; }
    bool cancelComposition() override { return false; }
    bool isEmpty() const override { return m_edit->text().isEmpty(); }
    // Selecting everything first makes the single backspace remove the whole text instead of one
    // character.
    void clear() override
    {
        m_edit->selectAll();
        m_edit->backspace();
    }

private:
    // Borrowed: clearSearch builds this adapter on its stack for the length of one escape call.
    QLineEdit* m_edit;
};

class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        themes::surface::hideFromAccessibility(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set by setTheme, which follows each change with update() because assigning the colour does
    // not repaint.
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// Only the WindowText role changes; the palette is copied, edited and set back because palette()
// hands out a const reference.
void paint(QLabel* label, const QFont& font, const QColor& colour)
{
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// The order matters: setTheme casts m_divider and folderChanged may start the announcement timer,
// so the widgets, the subscriptions and the timer's set-up all come before those two closing
// calls.
DownloadsPanelContents::DownloadsPanelContents(DownloadsPresentation& presentation, DownloadShelf* shelf,
    themes::ResolvedTheme theme, bool reduced, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_shelf(shelf)
    , m_theme(std::move(theme))
    , m_reduced(reduced)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("downloads.panel"));
    uikit::ChromeTextField::Configuration field;
    field.title = QStringLiteral("Search downloads");
    field.identifier = QStringLiteral("downloads.search");
    field.placeholder = QStringLiteral("Search downloads");
    field.leadingIcon = uikit::ChromeTextFieldIcon::search;
    field.clear = [this] { clearSearch(); };
    field.cancel = [this] { m_presentation.escape(nullptr); };
    m_search = new uikit::ChromeTextField(std::move(field), this);
    // The text goes in before textEdited is connected, so filling the field cannot write back into
    // the query.
    m_search->setText(QString::fromStdString(m_presentation.query.peek()));
    connect(m_search, &uikit::ChromeTextField::textEdited, this,
        [this](const QString& text) { m_presentation.query.set(text.toStdString()); });
    m_divider = new Divider(this);

    // The location row, the viewport and the rows are created together or not at all. Code that
    // has checked m_rows may therefore use m_shelf, and the other way round once construction is
    // over.
    if (m_shelf) {
        m_locationRow = new QWidget(this);
        m_location = new QLabel(m_locationRow);
        m_location->setObjectName(QStringLiteral("downloads.location"));
        m_change = folderButton(QStringLiteral("Change…"), QStringLiteral("downloads.folder.choose"), m_locationRow);
        m_locationRow->hide();
        m_viewport = new QWidget(this);
        DownloadRows::Callbacks rows;
        rows.dismiss = [this] { m_presentation.phase.set(DownloadsPresentation::Phase::closed); };
        rows.openFile = [this](const SavedDownloadFile& file) {
            if (m_callbacks.openFile)
                m_callbacks.openFile(file);
        };
        rows.reveal = [this](const SavedDownloadFile& file) {
            if (m_callbacks.reveal)
                m_callbacks.reveal(file);
        };
        rows.extend = [this](bool later) { m_shelf->folder().extend(later); };
        // The press copies the snapshot into m_heldRows, so later folder changes alter the
        // browser's list but not what displayed() returns. The release drops the copy, and
        // folderChanged then brings in whatever arrived meanwhile.
        rows.pressChanged = [this](bool pressed) {
            // The rows stay where they are under the pointer until the release.
            if (pressed)
                m_heldRows = displayed();
            else
                m_heldRows.reset();
            folderChanged();
        };
        m_rows = new DownloadRows(m_theme, std::move(rows), m_viewport);
        m_rows->setReduced(m_reduced);
        m_rows->hide();
        DownloadFolderBrowser& folder = m_shelf->folder();
        // All five folder properties lead to the same full refresh, so folderChanged may run
        // several times for one change in the browser and has to stay repeatable.
        const auto changed = [this] { folderChanged(); };
        m_observations.push_back(folder.state.subscribe(changed));
        m_observations.push_back(folder.listProperty().subscribe(changed));
        m_observations.push_back(folder.locationProperty().subscribe(changed));
        m_observations.push_back(folder.page.subscribe(changed));
        m_observations.push_back(folder.queryProperty().subscribe(changed));
    }
    m_observations.push_back(m_presentation.query.subscribe([this] { queryChanged(); }));
    // The field and the rows take input only in the open phase. The announcement depends on the
    // phase too: leaving open turns its text to none and stops a wait that is still running.
    m_observations.push_back(m_presentation.phase.subscribe([this] {
        const bool open = m_presentation.phase.peek() == DownloadsPresentation::Phase::open;
        m_search->setEnabled(open);
        if (m_rows)
            m_rows->setEnabled(open);
        refreshAnnouncement();
    }));
    m_search->setEnabled(m_presentation.phase.peek() == DownloadsPresentation::Phase::open);
    m_announcementWait.setSingleShot(true);
    m_announcementWait.setInterval(announcementDelay);
    // The text is read when the wait ends, not when it began, and is checked again because it may
    // be none by then.
    connect(&m_announcementWait, &QTimer::timeout, this, [this] {
        if (m_announcement && m_callbacks.announce)
            m_callbacks.announce(QString::fromStdString(*m_announcement));
    });
    setTheme(m_theme);
    folderChanged();
}

// Members are destroyed in reverse order of declaration, so the observation tokens go first, ahead
// of the timer, the held rows and the strings that the subscribed lambdas reach.
DownloadsPanelContents::~DownloadsPanelContents() = default;

QWidget* DownloadsPanelContents::statusBlock() const
{
    return m_status;
}

// Null unless the unavailable block is up: the button is that block's child, and the QPointer
// clears when the block is deleted.
uikit::ChromeActionButton* DownloadsPanelContents::chooseButton() const
{
    return m_choose;
}

// Makes both folder buttons, "Change…" and "Choose folder…". A mouse click arrives through
// clicked, the keys through eventFilter, and both end in the same callback.
uikit::ChromeActionButton* DownloadsPanelContents::folderButton(const QString& title, const QString& identifier,
    QWidget* parent)
{
    auto* button =
        new uikit::ChromeActionButton(title, {uikit::ChromeActionButtonStyle::Variant::downloadRow, {}}, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.chooseFolder)
            m_callbacks.chooseFolder();
    });
    return button;
}

bool DownloadsPanelContents::eventFilter(QObject* watched, QEvent* event)
{
    // Space and Return act on the press, repeats included, and go no further.
    if (event->type() == QEvent::KeyPress && (watched == m_change || watched == m_choose)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_callbacks.chooseFolder)
                m_callbacks.chooseFolder();
            // QAbstractButton clicks on the release of a Space it saw pressed. Swallowing the
            // press here keeps that release from running the callback a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DownloadsPanelContents::setWindowHeight(double height)
{
    if (m_windowHeight == height)
        return;
    m_windowHeight = height;
    relayout();
}

void DownloadsPanelContents::setTheme(const themes::ResolvedTheme& theme)
{
    m_theme = theme;
    static_cast<Divider*>(m_divider)->colour = uikit::toQColor(m_theme.utilityControl.border);
    m_divider->update();
    if (m_location)
        paint(m_location, uikit::ChromeTypography::tooltip(), uikit::toQColor(m_theme.dialog.description));
    if (m_rows)
        m_rows->setTheme(theme);
    // The status block takes the new colours when it is built again.
    delete m_status.data();
    // Deleting the block cleared the QPointer, so refreshStatus cannot take its early return even
    // though the kind is unchanged. The relayout after it gives the new block its geometry.
    refreshStatus();
    relayout();
}

// Nothing moves here: the new value counts from the next moveViewport and the next rows
// transaction.
void DownloadsPanelContents::setReduced(bool reduced)
{
    m_reduced = reduced;
    if (m_rows)
        m_rows->setReduced(reduced);
}

// Returns a reference, so a caller must not keep it across a reset of m_heldRows or a change of
// the folder's list. The static empty snapshot gives the case without a shelf something lasting to
// refer to.
const DownloadRowSnapshot& DownloadsPanelContents::displayed() const
{
    static const DownloadRowSnapshot none;
    if (m_heldRows)
        return *m_heldRows;
    return m_shelf ? m_shelf->folder().list() : none;
}

// Stays true after the query is emptied for as long as matches are still listed, so the frozen
// height holds until the plain listing is back.
bool DownloadsPanelContents::searching() const
{
    return m_shelf && (!m_shelf->folder().query().empty() || m_shelf->folder().showingMatches());
}

double DownloadsPanelContents::contentHeight() const
{
    const DownloadRowSnapshot& snapshot = displayed();
    const double list = snapshot.rowsHeight + snapshot.leadingSpace + snapshot.trailingSpace;
    // Must agree with downloadsStatusBlock: a block shows when the folder is unavailable, even
    // with rows, or when there are no rows. Otherwise the area would reserve 120 for a missing
    // block or leave a shown one without room.
    const bool status = !m_shelf || m_shelf->folder().state.peek() == DownloadFolderBrowser::State::unavailable
        || snapshot.rows.empty();
    return DownloadsFolderHeights::content(m_windowHeight, list, status);
}

std::optional<platform::Uuid> DownloadsPanelContents::selectedResult() const
{
    return m_rows ? m_rows->bindings().selected() : std::nullopt;
}

// The drops come before folderChanged so that the refresh already sees the live list and, with no
// frozen height left, sizes the area from its content.
void DownloadsPanelContents::reset()
{
    m_searchHeight.reset();
    m_heldRows.reset();
    if (m_rows)
        m_rows->bindings().setSelected(std::nullopt);
    folderChanged();
}

void DownloadsPanelContents::focusSearch()
{
    m_search->setFocusBinding(true);
}

void DownloadsPanelContents::clearSearch()
{
    QLineEdit* edit = m_search->lineEdit();
    // escape gets the editor only while the field has the keyboard focus; otherwise it is told
    // that no text is being edited. Focus goes to the field in both cases.
    if (QApplication::focusWidget() == edit) {
        SearchEditor editor(edit);
        m_presentation.escape(&editor);
    } else {
        m_presentation.escape(nullptr);
    }
    focusSearch();
}

void DownloadsPanelContents::queryChanged()
{
    const QString text = QString::fromStdString(m_presentation.query.peek());
    // An edit that came from the field finds the same text here and leaves the field alone. Only a
    // query set from elsewhere replaces it.
    if (m_search->text() != text)
        m_search->setText(text);
    if (m_presentation.phase.peek() != DownloadsPresentation::Phase::open || !m_shelf)
        return;
    DownloadFolderBrowser& folder = m_shelf->folder();
    // The height the folder area has as the search starts stays while results come and go.
    if (folder.query().empty() && !folder.showingMatches())
        m_searchHeight = contentHeight();
    folder.search(m_presentation.query.peek());
    // An emptied query ends the result selection and returns the keyboard to the field.
    if (m_presentation.query.peek().empty()) {
        if (m_rows)
            m_rows->bindings().setSelected(std::nullopt);
        focusSearch();
    }
}

bool DownloadsPanelContents::moveResult(int step)
{
    if (!m_shelf || !m_rows)
        return false;
    DownloadFolderBrowser& folder = m_shelf->folder();
    const auto& rows = folder.list().rows;
    // A selected id that is missing from the list leaves index empty while has_value() stays true.
    // DownloadsResultMove::of treats that case differently from no selection at all.
    const std::optional<platform::Uuid> selected = m_rows->bindings().selected();
    std::optional<std::size_t> index;
    if (selected) {
        const auto found = std::find_if(rows.begin(), rows.end(),
            [&](const DownloadTransferRef& row) { return row->id() == *selected; });
        if (found != rows.end())
            index = std::size_t(found - rows.begin());
    }
    const bool searchFocused = QApplication::focusWidget() == m_search->lineEdit();
    // Results that do not yet answer the current query count as no search, so an arrow key is not
    // used until the list has caught up.
    const auto move = DownloadsResultMove::of(!folder.query().empty() && folder.currentResults(), rows.size(), index,
        selected.has_value(), searchFocused, step);
    if (!move.used)
        return false;
    const platform::Uuid id = rows[move.index]->id();
    m_rows->bindings().setSelected(id);
    m_rows->bindings().setOpenFocus(id);
    // Near either end of the loaded rows the browser is asked for more, true for later rows and
    // false for earlier ones. With few rows both may be asked for by one key. The id was copied
    // beforehand, as the list may change here.
    if (move.older)
        folder.extend(true);
    if (move.newer)
        folder.extend(false);
    return true;
}

void DownloadsPanelContents::validateSelection()
{
    // While results are still pending the selection is kept, since its row may be in the list to
    // come. Only a current list without the id clears it.
    if (!m_shelf || !m_rows || !m_shelf->folder().currentResults())
        return;
    const std::optional<platform::Uuid> selected = m_rows->bindings().selected();
    if (!selected || m_shelf->folder().list().positions.contains(*selected))
        return;
    m_rows->bindings().setSelected(std::nullopt);
    if (m_presentation.phase.peek() == DownloadsPresentation::Phase::open)
        focusSearch();
}

void DownloadsPanelContents::folderChanged()
{
    if (m_rows) {
        const DownloadFolderBrowser& folder = m_shelf->folder();
        const auto& page = folder.page.peek();
        // Taken from the page, not from folder.query(): this is the query the listed rows answer,
        // which may lag behind the typed one.
        const std::string query = page ? page->query : std::string();
        DownloadRows::Transaction transaction;
        // True only on the first refresh that brings in a page for a different query while the
        // panel is open. That swap is not animated; later changes under the same query are, unless
        // motion is reduced.
        transaction.searchEdit =
            query != m_shownQuery && m_presentation.phase.peek() == DownloadsPresentation::Phase::open;
        transaction.animationsDisabled = transaction.searchEdit || m_reduced;
        m_shownQuery = query;
        const DownloadRowSnapshot& shown = displayed();
        // An empty snapshot only hides the rows and is not handed to them; the status block takes
        // their place.
        m_rows->setVisible(!shown.rows.empty());
        if (!shown.rows.empty())
            m_rows->setDisplayed(shown, query, page && page->previous.has_value(), page && page->hasOlder, transaction);
        validateSelection();
    }
    refreshLocation();
    refreshStatus();
    relayout();
    refreshAnnouncement();
}

void DownloadsPanelContents::refreshLocation()
{
    if (!m_shelf)
        return;
    const DownloadFolderBrowser& folder = m_shelf->folder();
    const auto& location = folder.location();
    const bool shown = location && location->custom();
    m_locationRow->setVisible(shown);
    if (!shown)
        return;
    const QString path = QString::fromStdString(location->url().string());
    m_location->setToolTip(path);
    m_location->setAccessibleName(path);
    // resizeEvent shortens the path from this property each time. The label's own text is already
    // shortened, so a wider panel could not recover the full path from it.
    m_location->setProperty("fullPath", path);
    // While the folder is unavailable the status block offers its own button for the same action,
    // so this one steps aside.
    m_change->setVisible(folder.state.peek() != DownloadFolderBrowser::State::unavailable);
}

void DownloadsPanelContents::refreshStatus()
{
    if (!m_shelf)
        return;
    const DownloadFolderBrowser& folder = m_shelf->folder();
    // Counts the displayed rows, so while a row is pressed the block fits the held list and not
    // the newer one.
    const DownloadsStatusBlock kind =
        downloadsStatusBlock(folder.state.peek(), displayed().rows.size(), folder.showingMatches());
    // A switch between a search and the plain listing builds the block anew.
    if (m_status && kind == m_statusKind && folder.showingMatches() == m_statusMatches)
        return;
    // After this m_status is null, which is also how it stays for kind none. Deleting a null
    // pointer is harmless when no block was up.
    delete m_status.data();
    m_statusKind = kind;
    m_statusMatches = folder.showingMatches();
    if (kind == DownloadsStatusBlock::none)
        return;
    auto* block = new QWidget(m_viewport);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // Together with the stretch added after the switch, this centres the lines vertically in
    // whatever height the block is given.
    column->addStretch();
    const QColor title = uikit::toQColor(m_theme.dialog.title);
    const QColor description = uikit::toQColor(m_theme.dialog.description);
    const auto line = [&](const QString& text, bool heading) {
        auto* label = new QLabel(text, block);
        label->setAlignment(Qt::AlignHCenter);
        paint(label, heading ? uikit::ChromeTypography::resultTitle() : uikit::ChromeTypography::tooltip(),
            heading ? title : description);
        column->addWidget(label, 0, Qt::AlignHCenter);
        return label;
    };
    switch (kind) {
    case DownloadsStatusBlock::loading:
        block->setObjectName(QStringLiteral("downloads.loading"));
        line(QStringLiteral("Loading files…"), false);
        break;
    case DownloadsStatusBlock::noMatches:
        block->setObjectName(QStringLiteral("downloads.noMatches"));
        line(QStringLiteral("No matching files"), true);
        line(QStringLiteral("Try another filename or clear the search."), false);
        break;
    case DownloadsStatusBlock::empty: {
        // One element for assistive technologies.
        block->setObjectName(QStringLiteral("downloads.empty"));
        // The block carries the whole sentence and both labels are hidden, so a screen reader
        // meets one element instead of three.
        block->setAccessibleName(QStringLiteral("No files in Downloads, Files saved in this folder appear here."));
        themes::surface::hideFromAccessibility(line(QStringLiteral("No files in Downloads"), true));
        themes::surface::hideFromAccessibility(line(QStringLiteral("Files saved in this folder appear here."), false));
        break;
    }
    case DownloadsStatusBlock::unavailable:
        block->setObjectName(QStringLiteral("downloads.unavailable"));
        line(QStringLiteral("Downloads folder unavailable"), true);
        line(QStringLiteral("Choose a folder to see its files."), false);
        m_choose = folderButton(QStringLiteral("Choose folder…"), QStringLiteral("downloads.folder.choose"), block);
        column->addWidget(m_choose, 0, Qt::AlignHCenter);
        break;
    case DownloadsStatusBlock::none:
        break;
    }
    column->addStretch();
    m_status = block;
    // A child added to a parent that is already visible stays hidden until it is shown. Its
    // position comes from the next resizeEvent, so callers follow refreshStatus with relayout.
    block->show();
}

void DownloadsPanelContents::refreshAnnouncement()
{
    std::optional<std::string> text;
    if (m_shelf) {
        const DownloadFolderBrowser& folder = m_shelf->folder();
        const auto& page = folder.page.peek();
        text = downloadsAnnouncement(m_presentation.phase.peek() == DownloadsPresentation::Phase::open, true,
            folder.query(), folder.currentResults(), page ? std::optional<std::int64_t>(page->total) : std::nullopt);
    }
    // An unchanged text leaves a running wait alone, so unrelated folder changes do not put the
    // announcement off.
    if (text == m_announcement)
        return;
    // Only a count that stays for the whole wait is spoken.
    m_announcement = text;
    // If "12 matching files" becomes "3 matching files" after 100 ms, the first wait is dropped
    // and only the second text can be spoken. Without a listening screen reader the text is stored
    // but no wait starts.
    m_announcementWait.stop();
    if (m_announcement && m_callbacks.voiceOver && m_callbacks.voiceOver())
        m_announcementWait.start();
}

// Turns the −1 that marks an area not yet laid out into 0, so that sizeHint never subtracts it.
double DownloadsPanelContents::folderHeight() const
{
    return m_shelf ? std::max(m_shownViewport, 0.0) : 0;
}

QSize DownloadsPanelContents::sizeHint() const
{
    // The 9 is the divider with its margins, 4 + 1 + 4 in resizeEvent. With a field 30 high, no
    // location row and a folder area of 120 the sum is 4 + 30 + 6 + 9 + 6 + 120 + 4 = 179.
    double height = padding + m_search->sizeHint().height() + spacing + 9;
    // isVisibleTo asks whether the row would show with the panel, so the height is right before
    // the panel is on screen.
    if (m_locationRow && m_locationRow->isVisibleTo(this))
        height += spacing + std::max(m_location->sizeHint().height(), m_change->sizeHint().height()) + 4;
    if (m_shelf)
        height += spacing + folderHeight();
    height += padding;
    return {int(uikit::UtilityPopoverLayout::maximumWidth), int(std::ceil(height))};
}

void DownloadsPanelContents::relayout()
{
    const int before = sizeHint().height();
    if (m_shelf) {
        // A height left over from an earlier search is ignored once neither a query nor matches
        // remain.
        const std::optional<double> frozen = searching() ? m_searchHeight : std::nullopt;
        m_heights = DownloadsFolderHeights::of(m_windowHeight, frozen ? *frozen : contentHeight(), frozen);
        m_rows->setMaxHeight(m_heights.rowsMax);
        moveViewport();
    }
    updateGeometry();
    // Places the children even when the panel keeps its size. The null event says that Qt did not
    // send it, so the base class is not called with it.
    resizeEvent(nullptr);
    if (sizeHint().height() != before)
        emit contentChanged();
}

// The folder area grows and shrinks on the layout spring while the panel shows; it jumps under
// reduced motion, before the panel is on screen and while a search edit comes in.
void DownloadsPanelContents::moveViewport()
{
    const double target = m_heights.viewport;
    const bool searchEdit = m_shelf && !m_shelf->folder().query().empty();
    if (m_reduced || m_shownViewport < 0 || !isVisible() || searchEdit) {
        // Keeps an existing spring at the height that was jumped to, so it does not stay behind at
        // an old value.
        if (m_viewportMotion)
            m_viewportMotion->setValue(target);
        m_shownViewport = target;
        return;
    }
    if (!m_viewportMotion) {
        m_viewportMotion = new uikit::ChromeSpringAnimation(uikit::ChromeMotion::layout(), this);
        // The spring starts from the drawn height, and is given it before the connection so that
        // this first value does not run the handler.
        m_viewportMotion->setValue(m_shownViewport);
        connect(m_viewportMotion, &uikit::ChromeSpringAnimation::valueChanged, this, [this](const QVariant& value) {
            const int before = sizeHint().height();
            m_shownViewport = value.toDouble();
            updateGeometry();
            resizeEvent(nullptr);
            // sizeHint rounds up to whole pixels, so spring steps within the same pixel do not ask
            // for a new panel layout.
            if (sizeHint().height() != before)
                emit contentChanged();
        });
    }
    // Repeated layouts with the same target let a running spring go on undisturbed. A target not
    // yet set reads as 0, so the null test is needed for a first move to a height of 0.
    if (m_viewportMotion->target().toDouble() != target || m_viewportMotion->target().isNull())
        m_viewportMotion->animateTo(target);
}

void DownloadsPanelContents::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int inner = std::max(0, width() - 2 * int(padding));
    int y = int(padding);
    const int field = m_search->sizeHint().height();
    m_search->setGeometry(int(padding), y, inner, field);
    y += field + int(spacing) + 4;
    m_divider->setGeometry(int(padding), y, inner, 1);
    y += 1 + 4;
    if (m_locationRow && m_locationRow->isVisibleTo(this)) {
        y += int(spacing);
        // Without the button its width and the gap of 6 go to the path. The row's height still
        // counts the button, as sizeHint does.
        const int button = m_change->isVisibleTo(m_locationRow) ? m_change->sizeHint().width() : 0;
        const int high = std::max(m_location->sizeHint().height(), m_change->sizeHint().height());
        m_locationRow->setGeometry(int(padding), y, inner, high);
        // With inner 292 and a button 70 wide, room is 292 − 12 − 70 − 6 = 204: the label spans 6
        // to 210 and the button 216 to 286, which leaves 6 at the right.
        const int room = std::max(0, inner - 12 - button - (button ? 6 : 0));
        const QString path = m_location->property("fullPath").toString();
        // The head of a long path gives way: the folder's own name stays readable.
        m_location->setText(m_location->fontMetrics().elidedText(path, Qt::ElideLeft, room));
        m_location->setGeometry(6, 0, room, high);
        if (button)
            m_change->setGeometry(inner - 6 - button, (high - m_change->sizeHint().height()) / 2, button,
                m_change->sizeHint().height());
        y += high + 4;
    }
    if (!m_shelf)
        return;
    y += int(spacing);
    // This uses the animated height, while rows and status keep their final sizes. During a spring
    // the viewport clips them, so they are uncovered instead of stretched.
    m_viewport->setGeometry(int(padding), y, inner, int(std::ceil(folderHeight())));
    int inside = 0;
    if (m_rows->isVisibleTo(m_viewport)) {
        m_rows->setGeometry(0, 0, inner, m_rows->height());
        inside = m_rows->height();
    }
    // The block sits directly below the rows, or at the top when they are hidden. Both show
    // together when an unavailable folder still has rows.
    if (m_status)
        m_status->setGeometry(0, inside, inner, int(m_heights.status));
}

} // namespace plenix::downloads
