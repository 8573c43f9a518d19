#pragma once

// One row of the downloads shelf or of the folder listing: the observable record of a download
// from its admission until it settles, or of a file found in the download folder.

#include "app/downloads/files/DownloadFileValues.h"
#include "app/downloads/files/DownloadFolderPage.h"
#include "app/library/observation/Observation.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::downloads {

// Exact byte sums: 64 totals of 63-bit counts can pass 64 bits.
__extension__ typedef __int128 DownloadDecimal;

enum class DownloadTileKind { pdf, image, attachment };

// The tile of a file from its name's extension and, when known, its MIME type: PDF only for
// exactly the PDF type, image for any type that is or inherits an image type.
[[nodiscard]] DownloadTileKind downloadTileKind(std::string_view filename, std::optional<std::string_view> mime = {});

// "33%": the integer part of received × 100 ÷ total, and 100 only once received reaches total.
[[nodiscard]] std::string downloadPercentage(DownloadDecimal received, DownloadDecimal total);
// "1.5 MB received", in the user's locale.
[[nodiscard]] std::string downloadReceivedText(std::int64_t received);

enum class DownloadRowAction { cancel, restart, returnToPage };

struct DownloadPhase {
    enum class Kind { saved, failed, choosing, restarting, receiving, saving, cancelled };

    Kind kind = Kind::choosing;
    std::optional<SavedDownloadFile> file; // for `saved`
    std::string message;                   // for `failed`: what the row shows

    static DownloadPhase saved(SavedDownloadFile file) { return {Kind::saved, std::move(file), {}}; }
    static DownloadPhase failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static DownloadPhase of(Kind kind) { return {kind, std::nullopt, {}}; }

    // Active rows are never dropped from the shelf and are the only ones settled.
    bool isActive() const
    {
        return kind == Kind::choosing || kind == Kind::restarting || kind == Kind::receiving || kind == Kind::saving;
    }
    // Counted rows make the shelf's active count and byte totals.
    bool isCounted() const { return kind == Kind::restarting || kind == Kind::receiving || kind == Kind::saving; }
    bool isSettled() const { return !isActive(); }

    friend bool operator==(const DownloadPhase&, const DownloadPhase&) = default;
};

// The row's link to the downloads controller, made by the controller for each admitted download.
class DownloadRowCommands {
public:
    struct Availability {
        bool restart = false;
        bool origin = false;
    };

    const void* source = nullptr;                // the page the download came from; only compared
    std::optional<std::filesystem::path> folder; // the destination the controller remembered
    std::function<Availability()> availability;
    std::function<void(DownloadRowAction)> perform;
};

// Main thread only. Every observed field notifies only on a different value, except `commands`,
// which notifies on every assignment.
class DownloadTransfer {
public:
    // A row the controller admits: a fresh id, started now, choosing.
    static std::shared_ptr<DownloadTransfer> admitted(std::string name, DownloadDate now);
    // A row for a file of the download folder: saved, dated and identified as the entry.
    static std::shared_ptr<DownloadTransfer> listed(platform::Uuid id, const DownloadFolderEntry& entry);

    DownloadTransfer(platform::Uuid id, DownloadDate started, std::string name, DownloadPhase phase);

    const platform::Uuid& id() const { return m_id; }
    DownloadDate started() const { return m_started; }

    library::Observable<DownloadTileKind> tileKind;
    library::Observable<std::string> name;
    library::Observable<DownloadPhase> phase;
    std::optional<DownloadFileIdentity> placingFile; // the file being published for this row
    library::Observable<std::int64_t> received;
    library::Observable<std::optional<std::int64_t>> total; // never 0 or below
    library::Observable<bool> repeatable;
    library::Observable<bool> originAvailable;
    library::Observable<std::optional<DownloadRowAction>> pendingAction;

    const std::shared_ptr<DownloadRowCommands>& commands() const { return m_commands.get(); }
    const library::ObservableBase& commandsProperty() const { return m_commands; }
    // Notifies even for the same object, then re-reads what the row can offer.
    void setCommands(std::shared_ptr<DownloadRowCommands> commands);

    // Re-reads the availability of the row's actions; without commands, neither is offered.
    void refreshActions();

    // The short state text of the row; none once saved.
    [[nodiscard]] std::optional<std::string> status() const;
    // received ÷ total, capped at 1; none without a total.
    [[nodiscard]] std::optional<double> fraction() const;

private:
    platform::Uuid m_id;
    DownloadDate m_started;
    library::Observable<std::shared_ptr<DownloadRowCommands>> m_commands;
};

using DownloadTransferRef = std::shared_ptr<DownloadTransfer>;

} // namespace plenix::downloads
