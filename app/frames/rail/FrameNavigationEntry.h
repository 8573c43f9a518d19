#pragma once

// One row of the tab rail: a 32-point ghost button showing the tab's compact artwork with its
// unread mark, the tab's title and state for assistive technology, its context menu (go to
// source, Tidy Branch, bookmark, archive), and the Tab key's hand-over to the tab's sharing
// control. It keeps no state but its focus and re-evaluates only on the properties it read.

// moc stops at <concepts> unless a Qt header comes first.
#include <QString>
#include <QStringList>

#include "app/frames/rail/TabRail.h"
#include "app/library/observation/Observation.h"
#include "app/library/session/SavedFaviconCache.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeContentArtworkSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace plenix::commandbar {
class UnreadTabs;
}

namespace plenix::frames::rail {

class UnreadTabMark;
class FrameNavigationEntry;

// The window's models as one row reads them. A model that is not there yet gives the answer
// of a window without it.
class TabRowModels {
public:
    virtual ~TabRowModels() = default;
    virtual bool hasLibrary() const = 0;
    // The focused frame in focus mode, none on the plenix overview.
    virtual bool focusMode() const = 0;
    virtual bool isPrivate() const = 0;
    virtual bool allowsBranchEditing() const = 0;
    virtual const commandbar::UnreadTabs* unread() const = 0;
    virtual std::optional<uikit::ChromeContentArtworkSource> tabFavicon(const Identity<FrameTag>&,
        const std::optional<std::string>&) const
    {
        return std::nullopt;
    }
    virtual std::weak_ptr<library::SavedFaviconCache> favicons() const { return {}; }
    virtual std::optional<FrameTarget> target(const Identity<FrameTag>&) const { return std::nullopt; }
    virtual bool hasBranch(const Identity<FrameTag>&) const { return false; }
    virtual void tidyBranch(const Identity<FrameTag>&, const FrameTarget&) { }
    virtual bool hasTabSource(const Identity<FrameTag>&) const { return false; }
    virtual void goToSource(const Identity<FrameTag>&) { }
    virtual bool sharing(const FrameTarget&) const { return false; }
    virtual void requestFocusRail(FocusTabControl) { }
    virtual void dismissPreview() { }
    virtual bool isFlying(const RetainedSource&) const { return false; }
    virtual bool isDragged(const RetainedSource&) const { return false; }
    virtual bool dragActive() const { return false; }
    // A row was made: the window may make it a bookmark drag source.
    virtual void rowMade(FrameNavigationEntry&) { }
};

struct FrameNavigationEntryInputs {
    FrameNavigationFixture entry;
    Identity<PlenixTag> plenix;
    RailSelection selection;
    bool isPreview = false;
    std::function<void()> select;
    std::function<void()> archive;
    FrameNavigationAction bookmark;
    std::function<void()> focusAfterRemoval;
    std::function<void()> reveal;
};

// The compact picture of a tab.
class TabRowArtwork : public QWidget {
    Q_OBJECT
public:
    explicit TabRowArtwork(QWidget* parent = nullptr);
    void setSource(uikit::ChromeContentArtworkSource source);
    const uikit::ChromeContentArtworkSource& source() const { return m_source; }
    static constexpr int side = 18;
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uikit::ChromeContentArtworkSource m_source;
};

class FrameNavigationEntry : public uikit::ChromeButton {
    Q_OBJECT
public:
    FrameNavigationEntry(FrameNavigationEntryInputs inputs, TabRowModels& models, QWidget* parent = nullptr);
    ~FrameNavigationEntry() override;

    // The list hands new inputs whenever they change.
    void setInputs(FrameNavigationEntryInputs inputs);
    const FrameNavigationEntryInputs& inputs() const { return m_inputs; }
    // Evaluates again from the models; observed changes call it by themselves.
    void refresh();

    static QString identifier(const Identity<PlenixTag>& plenix, const ID& tab);
    bool isSelected() const;
    bool isUnread() const;
    uikit::ChromeContentArtworkSource tabIcon() const;
    window::TidyBranchCommand tidyBranch() const;
    std::optional<QString> accessibilityStatus() const;
    bool focusOnActivation() const;
    bool hasDragSource() const;
    bool previewEnabled() const;

    struct MenuItem {
        QString title;
        bool enabled = false;
        QString help;
        bool separator = false;
        std::function<void()> run;
    };
    std::vector<MenuItem> contextMenuItems() const;
    // A menu whose disabled items show their reason as tooltips.
    QMenu* makeContextMenu(QWidget* parent) const;

    // The named actions assistive technology offers, in order.
    QStringList accessibilityActionNames() const;
    void performAccessibilityAction(const QString& name);
    QString archiveTitle() const;

    UnreadTabMark* unreadMark() const { return m_mark; }
    TabRowArtwork* artwork() const { return m_artwork; }
    std::size_t evaluations() const { return m_evaluations; }

signals:
    // Each evaluation, after new inputs or an observed change: what rides on the row looks again.
    void evaluated();

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply();
    void loadFavicon();
    RetainedSource additionSource() const { return {m_inputs.plenix, m_inputs.entry.id}; }
    bool usable() const;

    FrameNavigationEntryInputs m_inputs;
    TabRowModels& m_models;
    QWidget* m_labelBox = nullptr;
    TabRowArtwork* m_artwork = nullptr;
    UnreadTabMark* m_mark = nullptr;
    bool m_focused = false;
    std::vector<library::ObservationToken> m_observations;
    std::optional<std::string> m_faviconAddress;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::size_t m_evaluations = 0;
};

inline constexpr const char* rowIdentifierPrefix = "frame.select.";

} // namespace plenix::frames::rail
