/*
 * Drives one CSV login import at a time through a phase variant: choose issues a ticket, selected
 * trades a matching ticket for a running import, and the engine's answer ends in Finished or
 * Failed. Transitions go through setPhase, which signals observers. An adapter over the engine
 * context turns either kind of engine error into plain text. Closing the profile withdraws a
 * pending choice and waits for a running import.
 */
#include "app/settings/PasswordImport.h"

#include "platform/Log.h"

#include <utility>

namespace plenix::settings {

namespace {

const platform::Signposter& passwordSignposter()
{
    static const platform::Signposter signposter(platform::Log("local.plenix.browser.chromium-poc", "Passwords"));
    return signposter;
}

class EnginePasswordImport final : public PasswordImportContext {
public:
    explicit EnginePasswordImport(std::shared_ptr<sdk::ChromiumContext> context)
        : m_context(std::move(context))
    {
    }

    bool isPrivate() const override { return m_context->privateWindowKey().has_value(); }

    void importPasswords(const std::string& fileURL, std::function<void(Result)> completion) override
    {
        // The callback holds just the moved-in completion, not this adapter. Both engine error
        // types are reduced to their description.
        sdk::importPasswords(*m_context, fileURL, [completion = std::move(completion)](auto result) {
            if (result) {
                completion(*result);
                return;
            }
            if (const auto* error = std::get_if<sdk::ChromiumError>(&result.error()))
                completion(std::unexpected(error->description()));
            else
                completion(std::unexpected(std::get<sdk::ChromiumJSONError>(result.error()).description));
        });
    }

private:
    std::shared_ptr<sdk::ChromiumContext> m_context;
};

} // namespace

const char* const PasswordImport::unreadableFileText = "Could not open the selected CSV. Choose the file again.";

std::unique_ptr<PasswordImportContext> passwordImportContext(std::shared_ptr<sdk::ChromiumContext> context)
{
    return std::make_unique<EnginePasswordImport>(std::move(context));
}

PasswordImport::PasswordImport(std::unique_ptr<PasswordImportContext> context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

PasswordImport::~PasswordImport() = default;

void PasswordImport::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

bool PasswordImport::canChoose() const
{
    // Finished and Failed do not block a new choice, so the user can import again or retry.
    return !m_context->isPrivate() && !std::holds_alternative<Choosing>(m_phase)
        && !std::holds_alternative<Importing>(m_phase);
}

std::optional<QUuid> PasswordImport::choose()
{
    if (!canChoose())
        return std::nullopt;
    const QUuid ticket = QUuid::createUuid();
    setPhase(Choosing {ticket});
    return ticket;
}

void PasswordImport::selected(const PickerResult& result, const QUuid& ticket)
{
    if (m_phase != Phase(Choosing {ticket}))
        return; // the request was abandoned or replaced
    // A picker failure, an empty list, two files or a non-local address end in the same Failed
    // text.
    if (result && result->size() == 1 && result->front().isLocalFile()) {
        setPhase(Importing {ticket});
        startImport(result->front());
        return;
    }
    setPhase(Failed {unreadableFileText});
}

void PasswordImport::cancelChoosing(const QUuid& ticket)
{
    if (m_phase == Phase(Choosing {ticket}))
        setPhase(Ready {});
}

// Linux grants no security-scoped access: the file is read with the user's own rights.
void PasswordImport::startImport(const QUrl& file)
{
    m_work = true;
    const auto interval = passwordSignposter().beginInterval("PasswordImport", passwordSignposter().makeSignpostID());
    // The callback can arrive after this object is gone; m_alive dies with it, so an expired copy
    // means `this` must not be touched.
    const std::weak_ptr<bool> alive = m_alive;
    m_context->importPasswords(file.toString(QUrl::FullyEncoded).toStdString(),
        [this, alive, interval](PasswordImportContext::Result result) {
        if (alive.expired())
            return;
        if (result)
            setPhase(Finished {*result});
        else
            setPhase(Failed {result.error()});
        passwordSignposter().endInterval(interval);
        m_work = false;
        // The list is emptied before the callbacks run, and m_work is already false, so a callback
        // that calls finishBeforeClosingProfile again is answered at once instead of growing the
        // list being walked.
        for (auto& done : std::exchange(m_whenDone, {}))
            done();
    });
}

void PasswordImport::finishBeforeClosingProfile(std::function<void()> done)
{
    // The ticket passed is a reference into m_phase; cancelChoosing has to finish comparing it
    // before setPhase replaces that value.
    if (const auto* choosing = std::get_if<Choosing>(&m_phase))
        cancelChoosing(choosing->ticket);
    if (!m_work) {
        done();
        return;
    }
    m_whenDone.push_back(std::move(done));
}

} // namespace plenix::settings
