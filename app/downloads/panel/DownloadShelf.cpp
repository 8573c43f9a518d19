/*
 * Moves rows through their phases and keeps the counts and byte totals in step with them. A row is
 * inserted, accepted, updated by progress, marked as saving and settled; a failed or cancelled one
 * can go through prepareReplacement and be accepted again. Each step checks the row's phase first,
 * so a late or repeated call does not count a row twice. Beside this runs the receipt: accept may
 * start a flight, catchFile turns it into a timed catch, and retireReceipt ends it, which is also
 * what releases a waiting completion mark.
 */
#include "app/downloads/panel/DownloadShelf.h"

#include "app/uikit/ChromeMotion.h"

#include <algorithm>

namespace plenix::downloads {
namespace {

std::int64_t normalisedReceived(std::int64_t received)
{
    return std::max<std::int64_t>(received, 0);
}

// A total below 1 counts as unknown, so a reported 0 or -1 adds to `unknown` and not to
// `expected`.
std::optional<std::int64_t> normalisedTotal(std::optional<std::int64_t> total)
{
    if (!total || *total < 1)
        return std::nullopt;
    return total;
}

// Adds a row's share with sign +1 and takes it out with -1. The removal must be given the same
// values as the addition, or the totals drift for as long as the shelf lives.
void addShare(DownloadByteTotals& totals, std::int64_t received, const std::optional<std::int64_t>& total, int sign)
{
    totals.received += sign * static_cast<DownloadDecimal>(received);
    if (total)
        totals.expected += sign * static_cast<DownloadDecimal>(*total);
    else
        totals.unknown += sign;
}

platform::Duration catchDuration()
{
    // The button's catch animation: the shelf ends the catch exactly when it ends.
    return std::chrono::duration_cast<platform::Duration>(
        std::chrono::duration<double>(uikit::ChromeMotion::downloadCatch().duration()));
}

} // namespace

DownloadShelf::DownloadShelf(DownloadPanelContext context)
    : DownloadShelf(context,
        std::make_unique<DownloadFolderBrowser>(std::make_unique<DownloadFiles>(context.main), context))
{
}

DownloadShelf::DownloadShelf(DownloadPanelContext context, std::unique_ptr<DownloadFolderBrowser> folder)
    : m_context(std::move(context))
    , m_folder(std::move(folder))
    , m_list(DownloadRowSnapshot({}, m_context.calendar(), m_context.now(), false, std::nullopt))
{
}

DownloadShelf::~DownloadShelf() = default;

void DownloadShelf::setReceiptItem(DownloadTransferRef row)
{
    m_receiptItem.mutate([&](DownloadTransferRef& held) { held = std::move(row); });
}

void DownloadShelf::insert(const DownloadTransferRef& row)
{
    auto rows = m_list.peek().rows;
    if (rows.size() >= rowLimit) {
        // The oldest settled row makes room; active rows are never dropped.
        const auto oldest = std::find_if(rows.rbegin(), rows.rend(),
            [](const DownloadTransferRef& held) { return held->phase.peek().isSettled(); });
        // The search ran backwards from the end of the list, so the reverse iterator is stepped
        // once before base() to name the same element. With 64 active rows nothing is found and
        // the list grows to 65.
        if (oldest != rows.rend())
            rows.erase(std::next(oldest).base());
    }
    rows.insert(rows.begin(), row);
    m_list.mutate([&](DownloadRowSnapshot& held) {
        held = DownloadRowSnapshot(std::move(rows), m_context.calendar(), m_context.now(), false, std::nullopt);
    });
    m_folder->inserted(m_list.peek().rows);
}

bool DownloadShelf::moveShare(DownloadTransfer& row, std::int64_t received, std::optional<std::int64_t> total,
    DownloadByteTotals& totals)
{
    if (row.received.peek() == received && row.total.peek() == total)
        return false;
    // The old share has to leave before the row's counts are overwritten, since it is computed
    // from them. `totals` is the caller's copy; the caller publishes it, and only when this
    // returns true.
    addShare(totals, row.received.peek(), row.total.peek(), -1);
    row.received.set(received);
    row.total.set(total);
    addShare(totals, received, total, +1);
    return true;
}

void DownloadShelf::accept(const DownloadTransferRef& row, std::optional<DownloadPoint> origin,
    std::optional<std::string> mime, std::int64_t received, std::optional<std::int64_t> total)
{
    const auto kind = row->phase.peek().kind;
    if (kind != DownloadPhase::Kind::choosing && kind != DownloadPhase::Kind::restarting)
        return;
    auto totals = bytes.peek();
    // A restarting row is already in activeCount and holds a share of nothing received and an
    // unknown total, given by prepareReplacement. That share is taken out here before the real one
    // goes in. A choosing row enters the counts only now.
    if (kind == DownloadPhase::Kind::restarting) {
        m_restartingCount.set(m_restartingCount.peek() - 1);
        addShare(totals, 0, std::nullopt, -1);
    } else {
        activeCount.set(activeCount.peek() + 1);
    }
    row->tileKind.set(downloadTileKind(row->name.peek(), mime ? std::optional<std::string_view>(*mime) : std::nullopt));
    row->phase.set(DownloadPhase::of(DownloadPhase::Kind::receiving));
    row->received.set(normalisedReceived(received));
    row->total.set(normalisedTotal(total));
    addShare(totals, row->received.peek(), row->total.peek(), +1);
    bytes.set(totals);
    clearCompletion();
    // A restarted row never flies, nor does a second download while a tile is under way.
    if (kind == DownloadPhase::Kind::choosing && mounted && receipt.peek().isIdle()) {
        setReceiptItem(row);
        receipt.set(DownloadReceipt {DownloadReceipt::Flight {origin}});
    }
}

void DownloadShelf::progress(const DownloadTransferRef& row, std::int64_t received, std::optional<std::int64_t> total)
{
    if (row->phase.peek().kind != DownloadPhase::Kind::receiving)
        return;
    auto totals = bytes.peek();
    if (moveShare(*row, normalisedReceived(received), normalisedTotal(total), totals))
        bytes.set(totals);
}

void DownloadShelf::beginSaving(const DownloadTransferRef& row, std::int64_t received,
    std::optional<std::int64_t> total)
{
    if (row->phase.peek().kind != DownloadPhase::Kind::receiving)
        return;
    // Must come before the phase changes, because progress ignores a row that is no longer
    // receiving and the last counts would be lost.
    progress(row, received, total);
    row->phase.set(DownloadPhase::of(DownloadPhase::Kind::saving));
    m_savingCount.set(m_savingCount.peek() + 1);
}

void DownloadShelf::settle(const DownloadTransferRef& row, DownloadPhase phase)
{
    row->placingFile.reset();
    const auto& current = row->phase.peek();
    if (!current.isActive())
        return;
    // Read before the phase is replaced below, as `current` refers to the row's own phase. Only a
    // counted row has a share and a place in activeCount to give back.
    const bool counted = current.isCounted();
    if (counted) {
        if (current.kind == DownloadPhase::Kind::restarting)
            m_restartingCount.set(m_restartingCount.peek() - 1);
        if (current.kind == DownloadPhase::Kind::saving)
            m_savingCount.set(m_savingCount.peek() - 1);
        auto totals = bytes.peek();
        addShare(totals, row->received.peek(), row->total.peek(), -1);
        bytes.set(totals);
        activeCount.set(activeCount.peek() - 1);
        // The last counted row to end decides: if one download fails and the other is then saved,
        // the mark is due; if the first is saved and the last fails, it is not.
        m_pendingSuccess = activeCount.peek() == 0 && phase.kind == DownloadPhase::Kind::saved;
    }
    const bool saved = phase.kind == DownloadPhase::Kind::saved;
    row->phase.set(std::move(phase));
    m_folder->settled(row, m_list.peek().rows);
    // A saved row keeps its tile so that the flight and catch can finish. A row that ends
    // otherwise loses its tile at once, and when it was the last one counted, a tile still shown
    // for another row goes too.
    if (!saved && m_receiptItem.peek()) {
        if (m_receiptItem.peek() == row)
            retireReceipt(row);
        else if (counted && activeCount.peek() == 0)
            retireReceipt(m_receiptItem.peek());
    }
    showCompletionIfReady();
}

void DownloadShelf::prepareReplacement(const DownloadTransferRef& row)
{
    const auto kind = row->phase.peek().kind;
    if (kind != DownloadPhase::Kind::failed && kind != DownloadPhase::Kind::cancelled)
        return;
    row->received.set(0);
    row->total.set(std::nullopt);
    row->phase.set(DownloadPhase::of(DownloadPhase::Kind::restarting));
    m_restartingCount.set(m_restartingCount.peek() + 1);
    activeCount.set(activeCount.peek() + 1);
    auto totals = bytes.peek();
    // The same share as addShare would give for nothing received and no total; accept or settle
    // takes it out again. The row's earlier share already left the totals when it settled.
    totals.unknown += 1;
    bytes.set(totals);
    clearCompletion();
}

void DownloadShelf::catchFile(const DownloadTransferRef& row)
{
    if (!row || m_receiptItem.peek() != row || !std::holds_alternative<DownloadReceipt::Flight>(receipt.peek().value))
        return;
    receipt.set(DownloadReceipt {DownloadReceipt::CatchArrow {m_context.now()}});
    m_catchTimer =
        m_context.timers.after(catchDuration(), m_context.main, [this, weakRow = std::weak_ptr<DownloadTransfer>(row)] {
            // The timer holds the row weakly, so a pending catch does not keep it alive. If
            // another row has become the receipt item by then, retireReceipt does nothing.
            if (const auto caught = weakRow.lock())
                retireReceipt(caught);
        });
}

void DownloadShelf::retireReceipt(const DownloadTransferRef& row)
{
    if (!row || m_receiptItem.peek() != row)
        return;
    m_catchTimer.cancel();
    m_catchTimer = {};
    // settle may pass in the held pointer itself, so `row` must not be used after this line.
    setReceiptItem(nullptr);
    receipt.set(DownloadReceipt {});
    showCompletionIfReady();
}

void DownloadShelf::clearCompletion()
{
    m_checkTimer.cancel();
    m_pendingSuccess = false;
    showingCompletion.set(false);
}

void DownloadShelf::showCompletionIfReady()
{
    // Tried both when a row settles and when the receipt is retired, so the mark appears after
    // whichever comes last. Clearing the flag makes it appear once per burst.
    if (!m_pendingSuccess || !receipt.peek().isIdle())
        return;
    m_pendingSuccess = false;
    showingCompletion.set(true);
    m_checkTimer = m_context.timers.after(completionDuration, m_context.main, [this] { showingCompletion.set(false); });
}

bool DownloadShelf::holdsReceiver() const
{
    return activeCount.get() >= 1 || !receipt.get().isIdle() || showingCompletion.get();
}

std::optional<std::string> DownloadShelf::status() const
{
    const auto active = activeCount.get();
    const auto& totals = bytes.get();
    if (active < 1)
        return std::nullopt;
    if (active == m_restartingCount.get())
        return "Restarting\u2026";
    if (active == m_savingCount.get())
        return "Saving\u2026";
    // A percentage needs every total: 30 of 100 and 50 of 300 bytes give 80 of 400, "20%". If one
    // of the two totals is unknown, the text is "2 downloads in progress".
    if (totals.unknown == 0 && totals.expected > 0)
        return downloadPercentage(totals.received, totals.expected);
    if (active == 1)
        return downloadReceivedText(static_cast<std::int64_t>(totals.received));
    return std::to_string(active) + " downloads in progress";
}

} // namespace plenix::downloads
