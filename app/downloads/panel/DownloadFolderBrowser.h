#pragma once

// The listing of the downloads panel: the download folder read one window at a time, newest
// first, searched by name, watched for changes, and merged with the shelf's transfers into one
// list of rows in which a file downloaded in this window appears once. While the listing is
// hidden it does no work: no reads, no watch, no timers. Main thread only.

#include "app/downloads/files/DownloadFiles.h"
#include "app/downloads/files/DownloadFolderPage.h"
#include "app/downloads/panel/DownloadPanelContext.h"
#include "app/downloads/panel/DownloadRowSnapshot.h"
#include "app/downloads/panel/DownloadTransfer.h"
#include "app/library/observation/Observation.h"
#include "platform/Cancellation.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::downloads {

class DownloadFolderBrowser {
public:
    enum class State { loading, available, unavailable };

    // Reads one page off the main thread; tests stand in for the folder read to hold it.
    using Reader = std::function<DownloadResult<DownloadFolderPage>(const DownloadFolderLocation&,
        const DownloadFolderPage::Window&, const std::string& query, const platform::CancellationToken&)>;

    static constexpr std::size_t recentLimit = 64;
    static constexpr std::chrono::milliseconds debounceDelay {90};
    static constexpr std::chrono::seconds rescanDelay {15};
    static constexpr std::chrono::seconds unavailableRescanDelay {2};

    DownloadFolderBrowser(std::unique_ptr<DownloadFiles> files, DownloadPanelContext context, Reader reader = {});
    ~DownloadFolderBrowser();

    DownloadFolderBrowser(const DownloadFolderBrowser&) = delete;
    DownloadFolderBrowser& operator=(const DownloadFolderBrowser&) = delete;

    DownloadFiles& files() const { return *m_files; }

    // Observed; `list` and `location` notify on every assignment.
    library::Observable<State> state {State::loading};
    const DownloadRowSnapshot& list() const { return m_list.get(); }
    const library::ObservableBase& listProperty() const { return m_list; }
    const DownloadFolderLocationRef& location() const { return m_location.get(); }
    const library::ObservableBase& locationProperty() const { return m_location; }
    library::Observable<std::optional<DownloadFolderPage>> page;
    const std::string& query() const { return m_query.get(); }
    const library::ObservableBase& queryProperty() const { return m_query; }

    // The list shows search results.
    bool showingMatches() const;
    // The list shows the results of the text now typed.
    bool currentResults() const;
    bool visible() const { return m_visible; }

    void setVisible(bool visible);
    // The user picked a download folder; a refusal goes to `done` and changes nothing.
    void selected(std::filesystem::path folder, std::move_only_function<void(DownloadResult<void>)> done);
    void search(std::string_view text);
    // More rows towards older (true) or newer entries, while the current results are shown.
    void extend(bool older);
    void settled(const DownloadTransferRef& transfer, std::vector<DownloadTransferRef> session);
    void inserted(std::vector<DownloadTransferRef> session);
    void refresh();

private:
    struct Scan;

    void invalidate();
    void resetWindow();
    void startScan();
    void looked(const std::shared_ptr<Scan>& scan, DownloadResult<DownloadFolderLookup> lookup);
    void read(const std::shared_ptr<Scan>& scan);
    void apply(const std::shared_ptr<Scan>& scan, DownloadResult<DownloadFolderPage> page);
    void fail(const std::shared_ptr<Scan>& scan);
    void finish(const std::shared_ptr<Scan>& scan);
    void listen(std::unique_ptr<DownloadFolderWatch> watch);
    void folderChanged();
    void rebuild(bool align);
    void cancelReader();
    bool showsTop() const;
    void setLocation(DownloadFolderLocationRef location);
    void setList(DownloadRowSnapshot list);

    std::unique_ptr<DownloadFiles> m_files;
    DownloadPanelContext m_context;
    Reader m_reader;
    library::Observable<DownloadRowSnapshot> m_list;
    library::Observable<DownloadFolderLocationRef> m_location;
    library::Observable<std::string> m_query;
    DownloadFolderPage::Window m_window;
    bool m_extending = false;
    std::vector<DownloadTransferRef> m_session;
    std::map<std::pair<DownloadFileIdentity, std::optional<std::string>>, DownloadTransferRef> m_rows;
    std::vector<DownloadTransferRef> m_recent;
    bool m_visible = false;
    std::int64_t m_generation = 0;
    bool m_dirty = false;
    std::shared_ptr<Scan> m_scan;
    std::shared_ptr<platform::CancellationSource> m_readerCancel;
    platform::Timer m_debounce;
    platform::Timer m_reconciliation;
    std::unique_ptr<DownloadFolderWatch> m_watch;
    QMetaObject::Connection m_monitor;
    // Replies from the actor and the reading queue find out through this that the browser went.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    // Declared last: destroying it waits for a read in flight, whose cancel flag is set first.
    std::unique_ptr<platform::SerialQueue> m_readQueue;
};

} // namespace plenix::downloads
