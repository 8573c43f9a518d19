#pragma once

// What a page's view shows, read so that a view without the page's painted pixels says so.
// QtWebEngine gives a page view its pixels only once a frame arrives; before, a plain grab answers
// with the view's clear colour, white like a page. After a navigation the view still shows the
// previous document until the new one has painted, and a hidden view's render widget reads as
// nothing at all, so what it would show cannot be told from a blank. So a
// picture counts only when the current document's paint timing holds an entry (the engine records
// one once a painted frame was presented) and every pixel of the view, read with a see-through
// clear colour, is opaque. The document is asked only once it is ready: before, the question may
// still run in the document it replaces. Main thread only.

#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebEnginePage;
class QWebEngineView;

namespace plenix::engine {

// Every pixel of the picture is opaque; false for a null picture.
bool coversEveryPixel(const QImage& image);

class ViewPixels {
public:
    // The page is asked whether its document has painted no more often than this while polled.
    static constexpr std::chrono::milliseconds askSpacing {100};
    // A question the page has not answered by then (a frozen page) counts as "not painted".
    static constexpr std::chrono::milliseconds unansweredWait {1000};
    // A ready document that never paints anything but the default background records no paint;
    // after this long its view is taken to show it all the same.
    static constexpr std::chrono::milliseconds unpaintedGrace {1000};

    explicit ViewPixels(QWebEnginePage& page);
    // Answers still waiting get "not painted".
    ~ViewPixels();
    ViewPixels(const ViewPixels&) = delete;
    ViewPixels& operator=(const ViewPixels&) = delete;

    // A navigation starts a document: nothing of it is painted yet.
    void documentStarted();
    void documentFinished(bool ready);

    // Whether the current document has painted, as far as known now; while it is ready but not
    // known to have, the page is asked again, at most every `askSpacing`.
    bool documentPainted();
    // Answers once, always later from the event loop: whether the current document has painted,
    // asking a ready page when that is not known yet.
    void whenPainted(std::function<void(bool)> answer);
    // The view shows the current document: it painted, or it has been ready for `unpaintedGrace`.
    bool showsDocument();
    // The view's pixels as the screen would show them, or none when any part of the view shows no
    // painted frame: while it is hidden, before its render widget exists. Call it once the
    // current document has painted; it does not ask.
    std::optional<QImage> capture(QWebEngineView& view) const;

private:
    struct Paint {
        std::uint64_t document = 1;
        bool painted = false;
        // The question in flight, numbered; 0 when none.
        std::uint64_t asking = 0;
        std::uint64_t lastQuestion = 0;
        std::optional<std::chrono::steady_clock::time_point> askedAt;
        std::optional<std::chrono::steady_clock::time_point> readyAt;
        std::vector<std::function<void(bool)>> waiting;
    };
    void ask();
    static void answerWaiting(Paint& paint, bool painted);

    QWebEnginePage& m_page;
    // Answers hold it weakly: the page's own teardown may answer them after this is gone.
    std::shared_ptr<Paint> m_paint = std::make_shared<Paint>();
};

} // namespace plenix::engine
