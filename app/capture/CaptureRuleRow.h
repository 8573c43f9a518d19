#pragma once

// The views of one site's saved rules shared by the site's capture controls and the settings of
// saved permissions: a device's row with its Ask / Allow / Block menu, and the line that reports
// a failed save with its retry. They keep no state: each change of the rules store redraws them.

#include "app/capture/CaptureSiteRules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace plenix::capture {

// "Camera" or "Microphone"; "Ask", "Allow" or "Block".
QString deviceName(CaptureInput input);
QString ruleName(CaptureRule rule);

class CaptureRuleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* hint = "Changing an allowed device to Ask or Block ends its use on this site.";

    CaptureRuleRow(std::shared_ptr<CaptureSiteRules> rules, std::string origin, CaptureInput input,
        std::function<void(CaptureRule)> change, QWidget* parent = nullptr);

    // The menu button, "webpage.siteRule." + the device name.
    QToolButton* menuButton() const { return m_menu; }
    // "Currently applied · " + the rule in force, shown only while it differs from the saved one.
    QLabel* appliedLine() const { return m_applied; }

    // The device's rule in the store's saved, or effective, map: Ask without an entry.
    static CaptureRule savedRule(const CaptureSiteRules& rules, const std::string& origin, CaptureInput input);
    static CaptureRule ruleInForce(const CaptureSiteRules& rules, const std::string& origin, CaptureInput input);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Up and down step through Ask, Allow, Block without wrapping; answers whether it was taken.
    bool step(int key);

    std::shared_ptr<CaptureSiteRules> m_rules;
    std::string m_origin;
    CaptureInput m_input;
    std::function<void(CaptureRule)> m_change;
    QToolButton* m_menu = nullptr;
    QLabel* m_applied = nullptr;
};

class CaptureRuleSaveError : public QWidget {
    Q_OBJECT
public:
    CaptureRuleSaveError(std::shared_ptr<CaptureSiteRules> rules, std::string origin,
        std::function<void(const CaptureSiteRules::Edit&)> retry, QWidget* parent = nullptr);
    QPushButton* retryButton() const { return m_retry; }

private:
    void refresh();

    std::shared_ptr<CaptureSiteRules> m_rules;
    std::string m_origin;
    std::function<void(const CaptureSiteRules::Edit&)> m_retryEdit;
    QPushButton* m_retry = nullptr;
};

} // namespace plenix::capture
