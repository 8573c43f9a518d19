/*
 * Samples memory pressure on a worker and reports it on the main executor. The constructor posts
 * one sample at once and arms a one-second timer; where the kernel takes triggers, a watcher
 * thread posts extra samples to the same worker. A sample stores its level in the shared State and
 * queues a delivery unless one is waiting; the delivery hands the newest level to the owner.
 * Footprint samples use a separately chosen executor and post their results directly.
 */
#include "native/bridge/PagePressure.h"

#include "native/bridge/ProcMemory.h"
#include "platform/Log.h"

#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/vfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace plenix::native {

using namespace std::chrono_literals;

// Shared by pointer, so a sample still queued when the sampler is destroyed finds its data alive.
// Apart from the atomic flag, the fields outside the lock are set in the constructor before the
// jobs that read them are posted.
struct PagePressure::State {
    platform::Clock* clock = nullptr;
    platform::Executor* main = nullptr;
    std::filesystem::path procRoot;
    pid_t root = 0;
    std::optional<std::filesystem::path> testFile;
    bool forceIncomplete = false;
    PagePressureCallbacks callbacks; // main executor only
    std::atomic<bool> stopped = false;

    std::mutex lock;
    PagePressureLevel latestLevel = PagePressureLevel::unknown; // guarded by lock
    double latestObservation = 0;                               // guarded by lock; seconds of uptime
    bool deliveryPending = false;                               // guarded by lock

    double uptime() const { return std::chrono::duration<double>(clock->now().time_since_epoch()).count(); }
};

// Kernel pressure triggers (PSI): the kernel wakes a poll when tasks stalled on memory for longer
// than a threshold within a window. One trigger for "some" stalls (a warning), one for "full"
// stalls (critical). Unprivileged processes may set them only on newer kernels; without them the
// one-second samples carry the level alone.
class PagePressure::EventWatcher {
public:
    // Returns null when neither trigger can be set or the stop event cannot be made, which leaves
    // the caller with timed samples. One accepted trigger is enough to start.
    static std::unique_ptr<EventWatcher> start(const std::filesystem::path& procRoot,
        std::function<void(std::uint32_t)> event)
    {
        const std::filesystem::path file = procRoot / "pressure" / "memory";
        struct statfs fs { };
        // Polling a plain file answers at once forever; only procfs has triggers.
        if (statfs(file.c_str(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC)
            return nullptr;
        auto watcher = std::unique_ptr<EventWatcher>(new EventWatcher(std::move(event)));
        // Times are in microseconds: the first entry fires after 200 ms of stalls within 2 s, the
        // second after 400 ms in which all non-idle tasks were stalled at once.
        const struct {
            const char* trigger;
            std::uint32_t raw;
        } triggers[] = {
            // Thresholds within a 2 s window, the shortest window unprivileged triggers accept.
            {"some 200000 2000000", rawPressureWarning},
            {"full 400000 2000000", rawPressureCritical},
        };
        for (const auto& trigger : triggers) {
            // PSI takes one trigger per open descriptor, so the file is opened again for each, and
            // a trigger lives until its descriptor is closed.
            const int fd = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            const std::string_view text = trigger.trigger;
            if (write(fd, text.data(), text.size() + 1) < 0) {
                close(fd);
                continue;
            }
            watcher->m_fds.push_back(fd);
            watcher->m_raw.push_back(trigger.raw);
        }
        if (watcher->m_fds.empty())
            return nullptr;
        watcher->m_stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (watcher->m_stop < 0)
            return nullptr;
        // The thread keeps a plain pointer, which stays valid when the unique_ptr moves; the
        // destructor joins the thread before the members go.
        watcher->m_thread = std::thread([raw = watcher.get()] { raw->run(); });
        return watcher;
    }

    ~EventWatcher()
    {
        // The thread must end before its descriptors close, or poll could be watching numbers
        // already reused for other files.
        stop();
        for (const int fd : m_fds)
            close(fd);
        if (m_stop >= 0)
            close(m_stop);
    }

    void stop()
    {
        // Joining means no event is raised once this returns, and a second call does nothing. The
        // event callback must not call it, since it runs on the thread being joined.
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(m_stop, &one, sizeof one);
            m_thread.join();
        }
    }

private:
    explicit EventWatcher(std::function<void(std::uint32_t)> event)
        : m_event(std::move(event))
    {
    }

    void run()
    {
        std::vector<pollfd> fds;
        // The stop event sits at index 0, so the trigger at index 1 belongs to m_fds[0] and
        // m_raw[0], two lists that must grow together.
        fds.push_back({.fd = m_stop, .events = POLLIN, .revents = 0});
        for (const int fd : m_fds)
            fds.push_back({.fd = fd, .events = POLLPRI, .revents = 0});
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents != 0)
                return;
            for (std::size_t index = 1; index < fds.size(); ++index) {
                if (fds[index].revents & POLLERR)
                    fds[index].fd = -1; // the trigger is gone; poll skips negative descriptors
                else if (fds[index].revents & POLLPRI)
                    m_event(m_raw[index - 1]);
            }
        }
    }

    std::function<void(std::uint32_t)> m_event;
    std::vector<int> m_fds;
    std::vector<std::uint32_t> m_raw;
    int m_stop = -1;
    std::thread m_thread;
};

PagePressureSwitches PagePressureSwitches::read(const EnvironmentLookup& environment)
{
    PagePressureSwitches switches;
    const auto directory = environment("PLENIX_TELEMETRY_DIR");
    switches.samplesFootprint = directory && !directory->empty();
    if (!testModeOn(environment))
        return switches;
    if (auto file = environment("PLENIX_TEST_PRESSURE_FILE"); file && !file->empty())
        switches.testPressureFile = std::move(file);
    switches.testIncompleteSample = environment("PLENIX_TEST_INCOMPLETE_SAMPLE") == std::optional<std::string>("1");
    return switches;
}

PagePressure::PagePressure(PagePressureEnvironment environment, PagePressureCallbacks callbacks)
    : m_state(std::make_shared<State>())
{
    m_state->clock = environment.clock;
    m_state->main = environment.main;
    m_state->procRoot = environment.procRoot;
    m_state->root = environment.rootPid > 0 ? environment.rootPid : getpid();
    m_state->callbacks = std::move(callbacks);
    m_state->testFile = environment.switches.testPressureFile;

    if (environment.worker) {
        m_worker = environment.worker;
    } else {
        m_ownWorker = std::make_unique<platform::SerialQueue>("local.plenix.pressure");
        m_worker = m_ownWorker.get();
    }

    if (environment.watchPressureEvents) {
        // The watcher thread just posts, and the raw level serves as a fallback when the pressure
        // cannot be read. The worker is a plain pointer, so the watcher must be joined before an
        // owned queue is destroyed.
        m_pressure = EventWatcher::start(m_state->procRoot, [state = m_state, worker = m_worker](std::uint32_t raw) {
            worker->post([state, raw] { takePressureSample(state, raw); });
        });
    }

    // The first sample at once, then one a second.
    m_worker->post([state = m_state] { takePressureSample(state, 0); });
    // Zero matches no raw level, so a timed sample that cannot be read becomes unknown instead of
    // repeating the last level.
    m_timer = environment.timers->every(1s, *m_worker, [state = m_state] { takePressureSample(state, 0); });

    if (environment.switches.samplesFootprint) {
        // Set before the first footprint job is posted, because those jobs read it without the
        // lock.
        m_state->forceIncomplete = environment.switches.testIncompleteSample;
        platform::Executor* footprint = environment.footprintWorker;
        if (!footprint) {
            m_ownFootprintWorker = std::make_unique<platform::SerialQueue>("local.plenix.footprint");
            footprint = m_ownFootprintWorker.get();
        }
        footprint->post([state = m_state] { takeFootprintSample(state); });
        m_samples = environment.timers->every(1s, *footprint, [state = m_state] { takeFootprintSample(state); });
    }
}

PagePressure::~PagePressure()
{
    stop();
}

void PagePressure::stop()
{
    // The flag goes up first, so deliveries already queued return without calling back. Call this
    // on the main executor, where the flag is checked; from another thread, a delivery could
    // already be past the check.
    m_state->stopped = true;
    if (m_pressure)
        m_pressure->stop();
    m_timer.cancel();
    m_samples.cancel();
}

bool PagePressure::watchesPressureEvents() const
{
    return m_pressure != nullptr;
}

PagePressureSamplerMaker PagePressure::maker(PagePressureEnvironment environment)
{
    return [environment](PagePressureCallbacks callbacks) -> std::unique_ptr<PagePressureSampler> {
        return std::make_unique<PagePressure>(environment, std::move(callbacks));
    };
}

PagePressureLevel PagePressure::levelFor(std::uint32_t raw, const std::optional<std::string>& testFile)
{
    PagePressureLevel level = PagePressureLevel::unknown;
    if (raw == rawPressureNormal)
        level = PagePressureLevel::normal;
    else if (raw == rawPressureWarning)
        level = PagePressureLevel::warning;
    else if (raw == rawPressureCritical)
        level = PagePressureLevel::critical;
    if (!testFile)
        return level;
    // For example, raw 1 with "warning" and a newline gives warning once the newline is trimmed,
    // raw 4 with the same file stays critical, and an unfamiliar word leaves the raw reading's
    // level.
    std::string_view text = *testFile;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text == "critical")
        return PagePressureLevel::critical;
    if (raw == rawPressureNormal && text == "warning")
        return PagePressureLevel::warning;
    if (raw == rawPressureNormal && text == "unknown")
        return PagePressureLevel::unknown;
    return level;
}

void PagePressure::takePressureSample(const std::shared_ptr<State>& state, std::uint32_t fallback)
{
    const std::uint32_t raw = readRawPressure(state->procRoot).value_or(fallback);
    std::optional<std::string> testFile;
    if (state->testFile) {
        // Read again for each sample, so the word can change while the sampler runs; if the file
        // cannot be opened, the reading stands.
        std::ifstream file(*state->testFile, std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            testFile = text.str();
        }
    }
    const PagePressureLevel level = levelFor(raw, testFile);

    std::lock_guard guard(state->lock);
    state->latestLevel = level;
    state->latestObservation = state->uptime();
    // Samples between two deliveries collapse into the one already queued.
    if (state->deliveryPending)
        return;
    state->deliveryPending = true;
    state->main->post([weak = std::weak_ptr<State>(state)] { deliver(weak); });
}

void PagePressure::deliver(const std::weak_ptr<State>& weak)
{
    const auto state = weak.lock();
    if (!state || state->stopped)
        return;
    PagePressureLevel level;
    {
        std::lock_guard guard(state->lock);
        // Cleared under the same lock that reads the level, so a sample arriving later queues a
        // delivery of its own instead of being lost.
        state->deliveryPending = false;
        // Main may be late: a level 0.4 s old is passed on, one exactly 1.0 s old already counts
        // as unknown.
        level = state->latestLevel;
        // A reading older than a second no longer says anything.
        if (!(state->uptime() - state->latestObservation < 1.0))
            level = PagePressureLevel::unknown;
    }
    // Called after the lock is released, so a slow callback does not hold up the worker's next
    // sample.
    if (state->callbacks.observation)
        state->callbacks.observation(level);
}

void PagePressure::takeFootprintSample(const std::shared_ptr<State>& state)
{
    const ProcessTreeSample sample = sampleProcessTree(state->procRoot, state->root);
    const bool complete = sample.complete && !state->forceIncomplete;
    // Unlike pressure levels, footprint results are neither merged nor checked for age: each
    // sample posts its own callback.
    state->main->post([weak = std::weak_ptr<State>(state), bytes = sample.bytes, complete] {
        const auto alive = weak.lock();
        if (!alive || alive->stopped)
            return;
        if (alive->callbacks.sample)
            alive->callbacks.sample(bytes, complete);
    });
}

} // namespace plenix::native
