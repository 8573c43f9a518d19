#pragma once

// The scrolling list of the command bar's results: each section's heading, then one row per
// result, the session's highlighted row on a rounded backing. It keeps no state of its own: it
// draws what the session holds and hands the id of a row up when the pointer moves over it or
// a click lands on it. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/CommandBarSession.h"
#include "app/commandbar/panel/CommandBarResultArtwork.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;
class QVBoxLayout;

namespace plenix::commandbar {

// One result: artwork, title, "— " and the address or host, and in the split layout the owner
// line of a placement. The whole 40-high rectangle is its hit area.
class ResultRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int artworkSide = 20;
    static constexpr int spacing = 10;
    static constexpr int padding = 12;
    static constexpr int titleSpacing = 5;
    static constexpr double backingRadius = 10;

    // How wide the title and the detail are drawn on a line `available` wide: the title keeps its
    // width first, so the detail is shortened first.
    struct TitleLine {
        int title = 0;
        int detail = 0;
        friend bool operator==(const TitleLine&, const TitleLine&) = default;
    };
    static TitleLine titleLine(int titleWidth, int detailWidth, int available);

    // "— " and the host in the split layout, the full address in every other; none without a page
    // address.
    static std::optional<std::string> detailText(const CommandBarResult& row,
        const CommandBarResultList::Layout& layout);
    // The owner of a placement in the split layout; none otherwise.
    static std::optional<std::string> ownerText(const CommandBarResult& row,
        const CommandBarResultList::Layout& layout);

    ResultRow(CommandBarResult row, const CommandBarResultList::Layout& layout,
        const std::optional<CommandBarTarget>& target, const themes::ResolvedTheme& theme, QWidget* parent);

    const CommandBarResult& result() const { return m_row; }
    void setHighlighted(bool highlighted, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    // How much of the backing shows now, 0 to 1, and whether its border is drawn.
    double backingOpacity() const { return m_backing; }
    bool drawsBorder() const;
    QVariantAnimation* backingAnimation() const { return m_fade; }
    void setTheme(const themes::ResolvedTheme& theme);
    // Where the artwork's icons come from; a shown row asks for its address's saved favicon.
    void setArtworkLookups(std::shared_ptr<const ArtworkLookups> lookups);
    CommandBarResultArtwork artwork() const;

    QString titleShown() const;
    QString detailShown() const;
    QString ownerShown() const;

    QSize sizeHint() const override;

signals:
    void hovered(const CommandBarResult::ID& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    struct Lines {
        QRect artwork;
        QRect title;
        QRect detail;
        QRect owner;
    };
    Lines lines() const;
    void loadFavicon();

    CommandBarResult m_row;
    std::shared_ptr<const ArtworkLookups> m_lookups;
    bool m_faviconAsked = false;
    themes::ResolvedTheme m_theme;
    QString m_title;
    QString m_detail;
    QString m_owner;
    bool m_highlighted = false;
    double m_backing = 0;
    QVariantAnimation* m_fade = nullptr;
};

// A section's title above its rows.
class ResultHeading final : public QLabel {
    Q_OBJECT
public:
    static constexpr int headingHeight = 31;
    ResultHeading(const QString& title, const themes::ResolvedTheme& theme, QWidget* parent);
};

class CommandBarRows final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int inset = 8;

    CommandBarRows(CommandBarSession& session, themes::ResolvedTheme theme,
        std::function<void(const CommandBarResult::ID&)> hover,
        std::function<void(const CommandBarResult::ID&)> activate, QWidget* parent = nullptr);

    void setTarget(std::optional<CommandBarTarget> target);
    void setTheme(themes::ResolvedTheme theme);
    void setArtworkLookups(ArtworkLookups lookups);
    // Takes up the session's list and highlight; rows that stay keep their widgets, so a moved
    // highlight fades.
    void refresh();
    void scrollToRow(const CommandBarResult::ID& id);

    std::vector<ResultRow*> rows() const;
    std::vector<ResultHeading*> headings() const;
    ResultRow* row(const CommandBarResult::ID& id) const;

private:
    void rebuild();

    CommandBarSession& m_session;
    themes::ResolvedTheme m_theme;
    std::optional<CommandBarTarget> m_target;
    std::shared_ptr<const ArtworkLookups> m_lookups = std::make_shared<const ArtworkLookups>();
    std::function<void(const CommandBarResult::ID&)> m_hover;
    std::function<void(const CommandBarResult::ID&)> m_activate;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_stack = nullptr;
    // What the widgets show now, to tell a new list from a moved highlight.
    std::optional<CommandBarResultList::Layout> m_shownLayout;
    std::vector<std::pair<std::string, std::vector<CommandBarResult>>> m_shownSections;
    std::vector<QWidget*> m_items;
};

} // namespace plenix::commandbar
