/*
 * Adapts a shared Chromium context to the CaptureRulesContext interface through a weak pointer, so
 * the adapter does not keep the context alive between calls. Identity and privacy are read once at
 * construction and stay readable afterwards, while the resolver and the change notices lock the
 * pointer on each call and do nothing once the context has gone.
 */
#include "app/capture/ChromiumRulesContext.h"

#include "sdk/core/ChromiumContext.h"

namespace plenix::capture {

namespace {

class ChromiumRules final : public CaptureRulesContext {
public:
    explicit ChromiumRules(const std::shared_ptr<sdk::ChromiumContext>& context)
        : m_context(context)
        , m_identity(context.get())
        , m_private(context->privateWindowKey().has_value())
    {
    }
    const void* identity() const override { return m_identity; }
    bool isPrivate() const override { return m_private; }
    void setPermissionResolver(Resolver resolver) override
    {
        const auto context = m_context.lock();
        if (!context)
            return;
        context->setPermissionResolver([resolver = std::move(resolver)](sdk::ChromiumMediaPermissionKinds kinds,
                                           const std::string& requesting, const std::string& embedding) {
            // The result is cast without a check, so the resolver's values must match the SDK
            // enum's numbers.
            return static_cast<sdk::ChromiumPermissionSetting>(resolver(kinds.rawValue, requesting, embedding));
        });
    }
    void captureRulesChanged(const std::string& origin, std::uint32_t changed, std::uint32_t revoked) override
    {
        if (const auto context = m_context.lock())
            context->captureRulesChanged(origin, {changed}, {revoked});
    }

private:
    std::weak_ptr<sdk::ChromiumContext> m_context;
    // An address for comparison only: it may outlast the context, so it must not be dereferenced.
    const void* m_identity;
    bool m_private;
};

} // namespace

std::shared_ptr<CaptureRulesContext> chromiumRulesContext(const std::shared_ptr<sdk::ChromiumContext>& context)
{
    return context ? std::make_shared<ChromiumRules>(context) : nullptr;
}

} // namespace plenix::capture
