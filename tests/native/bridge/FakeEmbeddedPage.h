/*
 * Plays the app's side of the bridge for tests: a factory that makes pages, a page that notes what
 * it is asked, and a delegate that keeps the events it receives. The factory and the page share
 * one record, so a test can set answers and read calls through it even after the page is
 * destroyed. Calls come in as counters and lists, and go back out through the callbacks that
 * bindPage stores, so binding has to come before a test fires them.
 */
#pragma once

#include "native/bridge/BridgeProtocols.h"
#include "native/bridge/BrowserBridge.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::native::testing {

// An app-made page that records what it is asked and lets the test fire its bound callbacks.
class FakeEmbeddedPage final : public PlenixEmbeddedPage {
public:
    struct Record {
        std::uint64_t boundPage = 0;
        bool adopted = false;
        // Filled by bindPage. The default onClose calls closed() from here, so a page should be
        // bound before it is closed.
        EmbeddedPageCallbacks callbacks;
        std::vector<std::string> loads;
        std::vector<bool> freezes;
        // Setting this to false makes setFrozen report a refusal; the request is still added to
        // freezes.
        bool freezeAccepted = true;
        EmbeddedPageActivity activity;
        std::vector<bool> protections; // every setPlenixProtected, in order
        int closes = 0;
        int hides = 0;
        int stops = 0;
        int reloads = 0;
        int focuses = 0;
        std::vector<std::int32_t> historyVisits;
        std::vector<std::string> pdfCommands;
        std::vector<QPointF> scrolls;
        std::vector<std::function<void(QPointF, bool)>> scrollReads; // unanswered until the test replies
        // When set, scroll reads are answered at once with it instead of waiting for the test.
        std::optional<QPointF> scrollAnswer;
        std::optional<std::string> title;
        std::optional<std::string> address;
        std::optional<std::string> captionAddress;
        std::optional<std::vector<std::uint8_t>> faviconRaster;
        std::uint64_t siteIconSelection = 0;
        // What the page does when asked to close; by default it closes.
        std::function<void(Record&)> onClose = [](Record& record) { record.callbacks.closed(); };
        // Set by the page's destructor, and readable afterwards because the factory's list also
        // holds the record.
        bool destroyed = false;
    };

    explicit FakeEmbeddedPage(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    {
    }
    ~FakeEmbeddedPage() override { m_record->destroyed = true; }

    // The callback is dropped without being called, so code waiting for a preview from this page
    // gets no answer.
    void copyPreview(
        std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)>) override
    {
    }
    // With an answer set, the reply runs inside this call, before it returns. Otherwise it is
    // stored, and the caller stays waiting until the test takes it from scrollReads and calls it.
    void readScroll(std::function<void(QPointF, bool)> reply) override
    {
        if (m_record->scrollAnswer)
            reply(*m_record->scrollAnswer, true);
        else
            m_record->scrollReads.push_back(std::move(reply));
    }
    void restoreScroll(QPointF offset) override { m_record->scrolls.push_back(offset); }
    void setPlenixProtected(bool on) override { m_record->protections.push_back(on); }
    bool setFrozen(bool frozen) override
    {
        m_record->freezes.push_back(frozen);
        return m_record->freezeAccepted;
    }
    double beginPinchAt(QPointF) override { return 1; }
    // The reply is never called, so a pinch on this page reports no new scale.
    void magnifyBy(double, QPointF, std::function<void(double)>) override { }
    void endPinchAt(QPointF) override { }
    void stop() override { ++m_record->stops; }
    // A second binding replaces the first one completely, page number and callbacks included.
    void bindPage(std::uint64_t pageID, bool adopted, EmbeddedPageCallbacks callbacks) override
    {
        m_record->boundPage = pageID;
        m_record->adopted = adopted;
        m_record->callbacks = std::move(callbacks);
    }
    void resignFrameActions() override { }
    void reload() override { ++m_record->reloads; }
    void visitHistoryEntry(std::int32_t entry) override { m_record->historyVisits.push_back(entry); }
    void originalPDFCommand(const std::string& command, const std::string& token, const std::string& value) override
    {
        // The three parts become one string, so a test compares a single value: command "find",
        // token "7" and value "abc" give "find|7|abc", and an empty value leaves the last bar at
        // the end.
        m_record->pdfCommands.push_back(command + "|" + token + "|" + value);
    }
    void setWaitingColor(const QColor&) override { }
    void setLogicalPageSize(QSizeF) override { }
    void presentIn(QWidget*, QRectF, QRectF, double, bool) override { }
    void hide() override { ++m_record->hides; }
    void leaveOverviewViewport() override { }
    void loadAddress(const std::string& address) override { m_record->loads.push_back(address); }
    void focus() override { ++m_record->focuses; }
    void close() override
    {
        // Counted before onClose runs, so a handler that looks at the record already sees this
        // close.
        ++m_record->closes;
        auto record = m_record; // the page may be released while it closes
        // The handler gets the record and not the page, and a test may replace it to hold the
        // close back. Nothing may use m_record after this call, since the page can be gone by
        // then.
        record->onClose(*record);
    }
    bool matchingPixels() const override { return true; }
    EmbeddedPageActivity activity() const override { return m_record->activity; }
    std::optional<std::string> displayTitle() const override { return m_record->title; }
    std::optional<std::string> displayAddress() const override { return m_record->address; }
    std::optional<std::string> displayCaptionAddress() const override { return m_record->captionAddress; }
    bool faviconWaiting() const override { return false; }
    QImage displayFavicon() const override { return {}; }
    std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const override { return m_record->faviconRaster; }
    std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const override { return std::nullopt; }
    std::uint64_t siteIconSelection() const override { return m_record->siteIconSelection; }
    bool bookmarkIconResolved() const override { return false; }
    QWidget* presentationView() const override { return nullptr; }

private:
    std::shared_ptr<Record> m_record;
};

class FakeFactory final : public PlenixEmbeddedPageFactory {
public:
    // Every request is counted, but a record is added only when a page is made: three requests
    // with two records mean that one was turned down.
    std::unique_ptr<PlenixEmbeddedPage> makePage() override
    {
        ++requests;
        if (!answers)
            return nullptr;
        pages.push_back(std::make_shared<FakeEmbeddedPage::Record>());
        // Copied when the page is made, so changing the factory's value later affects only new
        // pages; for an existing page, change its record.
        pages.back()->scrollAnswer = scrollAnswer;
        return std::make_unique<FakeEmbeddedPage>(pages.back());
    }

    bool answers = true;
    // Given to every page made: answer scroll reads at once (as a live page does) or leave them to the test.
    std::optional<QPointF> scrollAnswer;
    int requests = 0;
    // In the order the pages were made, so back() is the newest. Records stay here after their
    // pages are destroyed.
    std::vector<std::shared_ptr<FakeEmbeddedPage::Record>> pages;
};

class RecordingDelegate final : public BrowserBridgeDelegate {
public:
    // Keeps a copy, so the event can be read after the bridge's call has returned.
    void received(BrowserBridge&, const BrowserEvent& event) override { events.push_back(event); }

    // Builds a new list at each call. Iterators that are to be compared must come from one stored
    // result, not from two separate calls.
    std::vector<std::int64_t> kinds() const
    {
        std::vector<std::int64_t> out;
        for (const BrowserEvent& event : events)
            out.push_back(event.kind);
        return out;
    }

    std::vector<BrowserEvent> events;
};

} // namespace plenix::native::testing
