/*
 * Forwards log lines to Qt's logging. Both isEnabled and write pass through the same two mappings,
 * level to Qt message type and category to QLoggingCategory, so a line is filtered on the very
 * type it is written with. The Qt category is cached in the log category's own atomic backend
 * pointer, which lets threads share it without a lock.
 */
#include "platform/qt/QtLog.h"

#include "platform/Log.h"

#include <QLoggingCategory>
#include <QMessageLogger>

namespace plenix::platform {

namespace {

class QtLogSink final : public LogSink {
public:
    bool isEnabled(const Log::Category& category, LogLevel level) override
    {
        return qtCategory(category).isEnabled(messageType(level));
    }

    void write(const Log::Category& category, LogLevel level, std::string_view message) override
    {
        const auto& target = qtCategory(category);
        // The view need not end in a zero byte, so its length goes along as the precision, which
        // printf formats take as an int.
        const int length = static_cast<int>(message.size());
        QMessageLogger logger(nullptr, 0, nullptr);
        switch (messageType(level)) {
        case QtDebugMsg:
            logger.debug(target, "%.*s", length, message.data());
            break;
        case QtInfoMsg:
            logger.info(target, "%.*s", length, message.data());
            break;
        case QtWarningMsg:
            logger.warning(target, "%.*s", length, message.data());
            break;
        default:
            logger.critical(target, "%.*s", length, message.data());
            break;
        }
    }

private:
    static QtMsgType messageType(LogLevel level)
    {
        switch (level) {
        case LogLevel::debug:
            return QtDebugMsg;
        case LogLevel::info:
        case LogLevel::notice:
            return QtInfoMsg;
        // Qt's fatal type ends the process, so the two upper levels stop at warning and critical.
        case LogLevel::error:
            return QtWarningMsg;
        case LogLevel::fault:
            return QtCriticalMsg;
        }
        return QtInfoMsg;
    }

    // Made on first use and kept for the process, like the category it stands for.
    static const QLoggingCategory& qtCategory(const Log::Category& category)
    {
        if (auto* existing = category.backend.load(std::memory_order_acquire))
            return *static_cast<QLoggingCategory*>(existing);
        // QLoggingCategory keeps the name pointer without copying it, so category.name must stay
        // unchanged and alive.
        auto* made = new QLoggingCategory(category.name.c_str(), QtInfoMsg);
        void* expected = nullptr;
        // Two threads may both get here. The loser deletes its own object and takes the winner's,
        // which the failed exchange has stored in expected.
        if (!category.backend.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            delete made;
            return *static_cast<QLoggingCategory*>(expected);
        }
        return *made;
    }
};

} // namespace

void installQtLogSink()
{
    // Never destroyed: logs may still be written while statics are torn down at exit.
    static auto* sink = new QtLogSink;
    setLogSink(sink);
}

} // namespace plenix::platform
