#pragma once

// The card beside the command bar's rows for the highlighted row: for a page its title, address
// and cover; for anything else the row's artwork and title. Covers come from a loader the window
// gives; an answer is kept only for the request that asked. It takes no input. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QImage>
#include <QWidget>

#include "app/commandbar/CommandBarValues.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace plenix::commandbar {

class CommandBarPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr double coverAspect = 382.0 / 211.0;
    static constexpr double cardRadius = 14;
    static constexpr double coverRadius = 10;
    static constexpr int padding = 20;
    static constexpr int shadowRadius = 8;
    static constexpr int shadowOffset = 3;

    // What a cover is loaded for.
    struct CoverRequest {
        struct Frame {
            CommandBarFrame frame;
            friend bool operator==(const Frame&, const Frame&) = default;
        };
        struct History {
            CommandBarVisit visit;
            friend bool operator==(const History&, const History&) = default;
        };
        std::variant<Frame, History> value;
        friend bool operator==(const CoverRequest&, const CoverRequest&) = default;
    };
    // Loads a request's cover and answers once, on the main thread, with a null image for none.
    using Loader = std::function<void(const CoverRequest&, std::function<void(QImage)>)>;

    static std::optional<CoverRequest> coverRequest(const CommandBarResult& row);
    static bool usesContentCard(const CommandBarResult& row);
    // "commandBar.preview." and the frame's or page's id for a content card, else
    // "commandBar.preview.action".
    static QString identifier(const CommandBarResult& row);
    // The card's shadow: the theme's soft shadow when dark, a faint near-black when light.
    static QColor shadowColor(const themes::ResolvedTheme& theme);

    // `coversDelayed`: the fixture covers' test delay, from the command bar's variables.
    CommandBarPreview(themes::ResolvedTheme theme, QWidget* parent = nullptr, bool coversDelayed = false);

    void setRow(std::optional<CommandBarResult> row);
    void setTheme(themes::ResolvedTheme theme);
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    // The fixture pictures by asset name, for pages that name one.
    void setFixtureCovers(std::map<QString, QImage> covers);

    const std::optional<CommandBarResult>& row() const { return m_row; }
    QWidget* card() const { return m_card; }
    // The picture the card shows now; null for none.
    QImage shownCover() const;
    // The card's frame inside the preview.
    QRectF cardFrame() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class PreviewCard;
    void request();
    void waitForFixtureCovers();
    void place();

    themes::ResolvedTheme m_theme;
    std::optional<CommandBarResult> m_row;
    Loader m_loader;
    std::optional<CoverRequest> m_request;
    // Counts requests: an answer to an older one is dropped.
    std::int64_t m_requestCount = 0;
    std::optional<std::pair<CoverRequest, QImage>> m_loaded;
    std::map<QString, QImage> m_fixtureCovers;
    bool m_waitingForCovers = false;
    bool m_coversDelayed = false;
    QWidget* m_card = nullptr;
};

} // namespace plenix::commandbar
