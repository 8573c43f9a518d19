#pragma once

#include "sdk/services/ChromiumWebsiteData.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plenix::settings {

// The engine call the import makes, answered once, later, on the main thread;
// a failure arrives as its user-facing description.
class PasswordImportContext {
public:
    virtual ~PasswordImportContext() = default;
    using Result = std::expected<sdk::ChromiumPasswordImportCounts, std::string>;
    virtual bool isPrivate() const = 0;
    virtual void importPasswords(const std::string& fileURL, std::function<void(Result)> completion) = 0;
};

// The call above over a profile context of the engine.
std::unique_ptr<PasswordImportContext> passwordImportContext(std::shared_ptr<sdk::ChromiumContext> context);

// Logins from a CSV file into the profile, one import at a time: a request to
// choose a file carries a ticket, and the picker's answer counts only while the
// phase still names that ticket. The file is the engine's to read; this model
// only sees four counts. Main thread only.
class PasswordImport : public QObject {
    Q_OBJECT
public:
    struct Choosing {
        QUuid ticket;
        bool operator==(const Choosing&) const = default;
    };
    struct Importing {
        QUuid ticket;
        bool operator==(const Importing&) const = default;
    };
    struct Finished {
        sdk::ChromiumPasswordImportCounts counts;
        bool operator==(const Finished&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    using Phase = std::variant<Choosing, Importing, Finished, Failed, Ready>;
    // What the picker answered: the chosen addresses, or its own failure.
    using PickerResult = std::expected<std::vector<QUrl>, std::string>;

    explicit PasswordImport(std::unique_ptr<PasswordImportContext> context, QObject* parent = nullptr);
    ~PasswordImport() override;

    const Phase& phase() const { return m_phase; }
    bool canChoose() const;
    [[nodiscard]] std::optional<QUuid> choose();
    void selected(const PickerResult& result, const QUuid& ticket);
    void cancelChoosing(const QUuid& ticket);
    // Ends a pending choice, then calls `done` once a running import has ended.
    void finishBeforeClosingProfile(std::function<void()> done);

    static const char* const unreadableFileText;

signals:
    void phaseChanged();

private:
    void setPhase(Phase phase);
    void startImport(const QUrl& file);

    std::unique_ptr<PasswordImportContext> m_context;
    Phase m_phase = Ready {};
    bool m_work = false;
    std::vector<std::function<void()>> m_whenDone;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::settings
