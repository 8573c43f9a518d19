#pragma once

// The downloads of one regular window: its transfer rows (newest first, kept to 64 by dropping
// the oldest settled row), how many are under way, exact byte totals over them, the status of
// the downloads button, the tile flying into that button and the short completion mark after
// the last download of a burst is saved. The shelf owns the panel's folder browser and, through
// it, the window's download files actor. Main thread only.

#include "app/downloads/panel/DownloadFolderBrowser.h"
#include "app/downloads/panel/DownloadPanelContext.h"
#include "app/downloads/panel/DownloadRowSnapshot.h"
#include "app/downloads/panel/DownloadTransfer.h"
#include "app/library/observation/Observation.h"
#include "platform/Timers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace plenix::downloads {

struct DownloadByteTotals {
    DownloadDecimal received = 0;
    DownloadDecimal expected = 0;
    std::int64_t unknown = 0; // counted rows without a total
    friend bool operator==(const DownloadByteTotals&, const DownloadByteTotals&) = default;
};

struct DownloadPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const DownloadPoint&, const DownloadPoint&) = default;
};

// Where the receipt item's tile stands.
struct DownloadReceipt {
    struct Flight {
        std::optional<DownloadPoint> origin; // the click that started the download
        friend bool operator==(const Flight&, const Flight&) = default;
    };
    struct CatchArrow {
        DownloadDate landed;
        friend bool operator==(const CatchArrow&, const CatchArrow&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };

    std::variant<Flight, CatchArrow, Idle> value = Idle {};
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    friend bool operator==(const DownloadReceipt&, const DownloadReceipt&) = default;
};

class DownloadShelf {
public:
    static constexpr std::size_t rowLimit = 64;
    static constexpr std::chrono::milliseconds completionDuration {1500};

    // Makes the window's download files actor (default folder rule) and the folder browser over it.
    explicit DownloadShelf(DownloadPanelContext context);
    // Over a given browser, for tests that stand in for the folder.
    DownloadShelf(DownloadPanelContext context, std::unique_ptr<DownloadFolderBrowser> folder);
    ~DownloadShelf();

    DownloadShelf(const DownloadShelf&) = delete;
    DownloadShelf& operator=(const DownloadShelf&) = delete;

    DownloadFolderBrowser& folder() const { return *m_folder; }

    // Observed; `list` and `receiptItem` notify on every assignment.
    const DownloadRowSnapshot& list() const { return m_list.get(); }
    const library::ObservableBase& listProperty() const { return m_list; }
    library::Observable<std::int64_t> activeCount;
    library::Observable<DownloadByteTotals> bytes;
    const DownloadTransferRef& receiptItem() const { return m_receiptItem.get(); }
    const library::ObservableBase& receiptItemProperty() const { return m_receiptItem; }
    library::Observable<DownloadReceipt> receipt;
    library::Observable<bool> showingCompletion;
    // The downloads control is on screen; only a mounted control gets a flying tile.
    bool mounted = false;

    void insert(const DownloadTransferRef& row);
    void accept(const DownloadTransferRef& row, std::optional<DownloadPoint> origin, std::optional<std::string> mime,
        std::int64_t received, std::optional<std::int64_t> total);
    void progress(const DownloadTransferRef& row, std::int64_t received, std::optional<std::int64_t> total);
    void beginSaving(const DownloadTransferRef& row, std::int64_t received, std::optional<std::int64_t> total);
    void settle(const DownloadTransferRef& row, DownloadPhase phase);
    void prepareReplacement(const DownloadTransferRef& row);
    void catchFile(const DownloadTransferRef& row);
    void retireReceipt(const DownloadTransferRef& row);

    // The downloads control keeps its receiver glyph on screen while this holds.
    bool holdsReceiver() const;
    // The downloads button's one-line status; none while nothing is under way.
    std::optional<std::string> status() const;

private:
    void clearCompletion();
    void showCompletionIfReady();
    void setReceiptItem(DownloadTransferRef row);
    // Replaces the row's counts, moving its share of the totals; false when nothing changed.
    bool moveShare(DownloadTransfer& row, std::int64_t received, std::optional<std::int64_t> total,
        DownloadByteTotals& totals);

    DownloadPanelContext m_context;
    std::unique_ptr<DownloadFolderBrowser> m_folder;
    library::Observable<DownloadRowSnapshot> m_list;
    library::Observable<std::int64_t> m_restartingCount;
    library::Observable<std::int64_t> m_savingCount;
    library::Observable<DownloadTransferRef> m_receiptItem;
    bool m_pendingSuccess = false;
    platform::Timer m_catchTimer;
    platform::Timer m_checkTimer;
};

} // namespace plenix::downloads
