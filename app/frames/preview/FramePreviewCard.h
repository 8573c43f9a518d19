#pragma once

// The hover preview card: a floating surface with the item's heading (its title, the tab it was
// opened from, an unread dot), an "Archive Tab" button for a tab, and the page's picture below.
// It fades in as the presentation shows it, takes the keyboard when opened from it, closes on
// Escape or the arrow back toward its item, and reports the pointer and focus to the
// presentation. The pictures come through the window's models. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app/frames/preview/FramePreviewHost.h"
#include "app/frames/preview/FramePreviewPresentation.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;

namespace plenix::uikit {
class ChromeButton;
class ChromeSpringAnimation;
} // namespace plenix::uikit

namespace plenix::frames::rail {
class UnreadTabMark;
}

namespace plenix::frames::preview {

// What the card reads of the window: its library session and window model.
class FramePreviewModels {
public:
    virtual ~FramePreviewModels() = default;
    // The window has a library session.
    virtual bool hasLibrary() const = 0;
    // The session has finished opening; pictures are read only then.
    virtual bool ready() const = 0;
    virtual bool unread(const library::FrameIdentity&) const { return false; }
    // The title of the live tab the frame was opened from; none when archived or unknown.
    virtual std::optional<std::string> previewSource(const library::FrameIdentity&) const { return std::nullopt; }
    // The dock is short of memory for artwork.
    virtual bool underPressure() const { return false; }
    // What names the saved picture of the frame on that plenix; none when it has none.
    virtual std::optional<std::string> tabPreviewSource(const library::FrameIdentity&,
        const library::PlenixIdentity&) const
    {
        return std::nullopt;
    }
    virtual bool previewReady(const library::FrameIdentity&) const { return false; }
    // Each answers once on the main thread with a null image for none.
    virtual void cachedCover(const library::FrameIdentity&, const library::PlenixIdentity&,
        std::function<void(QImage)> done)
    {
        done({});
    }
    virtual void storedBookmarkCover(const bookmarks::BookmarkCoverKey&, std::function<void(QImage)> done) { done({}); }
    virtual void imageTabPreview(const library::AssetIdentity&, std::function<void(QImage)> done) { done({}); }
};

// The page's picture in the card: the saved image of a tab, an image tab's own preview or a
// bookmark's cover, else the built-in picture of a sample kind, else the placeholder. Exactly
// 128 points high, clipped to a radius of 10 with a 1-point border line inside.
class FramePreviewImage final : public QWidget {
    Q_OBJECT
public:
    // Which picture is read; two reads of one source differ only in `ready`.
    struct Read {
        enum class Kind { tab, image, bookmark };
        Kind kind = Kind::tab;
        std::string source;
        bool ready = false;
        friend bool operator==(const Read&, const Read&) = default;
    };

    FramePreviewImage(FramePreviewPresentation::Request entry, const themes::ResolvedTheme& theme,
        FramePreviewPresentation& presentation, FramePreviewModels& models, QWidget* parent = nullptr);
    ~FramePreviewImage() override;

    // The image may start loads and compares what it loaded with what it should show.
    void setReading(bool reading);
    void setEntry(FramePreviewPresentation::Request entry);
    // Looks at the read again: the models may have changed.
    void refresh();

    // The read the entry calls for now; none when nothing is to be loaded.
    std::optional<Read> read() const;
    // The picture drawn now (null for none), the built-in picture standing in, and the label.
    QImage shownPicture() const;
    std::optional<QString> fallbackName() const;
    QString label() const;
    std::size_t loadsStarted() const { return m_loads; }

    static std::optional<QString> fallback(const library::FrameNavigationArtworkKind& kind);
    static QImage builtIn(const QString& name);
    static constexpr int height = 128;
    static constexpr double radius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startLoad();
    void keep(const Read& key, std::uint64_t generation, QImage picture);

    FramePreviewPresentation::Request m_entry;
    themes::ResolvedTheme m_theme;
    FramePreviewPresentation& m_presentation;
    FramePreviewModels& m_models;
    bool m_reading = false;
    // The last picture kept, with the read it was loaded for.
    std::optional<std::pair<Read, QImage>> m_loaded;
    // The key the running load was started for.
    std::optional<std::optional<Read>> m_task;
    std::uint64_t m_generation = 0;
    std::size_t m_loads = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class FramePreviewCard final : public FramePreviewCardView {
    Q_OBJECT
public:
    static constexpr double radius = 14;
    static constexpr int padding = 4;
    static constexpr int imageHeight = 128;
    static constexpr int headerMinimum = 32;
    static constexpr int sourceHeight = 18;
    static constexpr int unreadInset = 14;

    FramePreviewCard(const FramePreviewPresentation::Request& request, FramePreviewPresentation& presentation,
        const themes::ResolvedTheme& theme, bool reduceMotion, FramePreviewModels& models, QWidget* parent = nullptr);
    ~FramePreviewCard() override;

    void setRequest(const FramePreviewPresentation::Request& request) override;
    QSize measure(int width) const override;

    const FramePreviewPresentation::Request& request() const { return m_request; }
    // The heading as drawn.
    QString titleText() const;
    int titleLines() const { return m_titleLines; }
    std::optional<QString> sourceText() const;
    bool showsUnreadDot() const;
    FramePreviewImage* image() const { return m_image; }
    uikit::ChromeButton* archiveButton() const { return m_archive; }
    double shownOpacity() const;
    // The card's own shape: the pointer outside its rounded corners is not on it.
    bool containsPoint(QPointF point) const;
    // Looks at the models again (a picture may be ready now).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    void layoutParts();
    void appear();
    void setHovered(bool hovered);
    void focusChanged(QWidget* now);
    void takeKeyboard();
    int headingHeight(int width) const;

    FramePreviewPresentation::Request m_request;
    FramePreviewPresentation& m_presentation;
    themes::ResolvedTheme m_theme;
    bool m_reduceMotion;
    FramePreviewModels& m_models;
    QLabel* m_title = nullptr;
    QLabel* m_source = nullptr;
    rail::UnreadTabMark* m_mark = nullptr;
    uikit::ChromeButton* m_archive = nullptr;
    FramePreviewImage* m_image = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    uikit::ChromeSpringAnimation* m_opacity = nullptr;
    std::optional<bool> m_shownVisible;
    int m_titleLines = 2;
    QString m_sourceLine;
    bool m_hovered = false;
    bool m_focused = false;
    std::int64_t m_keyboardSeen = 0;
    std::vector<library::ObservationToken> m_observations;
    // What the last evaluation read of the window's models.
    std::vector<library::ObservationToken> m_reads;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::frames::preview
