#pragma once

// The recovery notice of a camera or microphone request that failed or was refused: why, what
// the site had, and the texts the notice shows. An immutable value: the coordinator replaces it.

#include "app/capture/CaptureRules.h"
#include "app/capture/CaptureSystemAccess.h"
#include "sdk/core/ChromiumCapture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace plenix::capture {

// A device's system authorisation shown as an extra line.
struct CaptureAuthorizationDetail {
    CaptureInput input = CaptureInput::camera;
    CaptureAuthorization status = CaptureAuthorization::authorized;
    bool operator==(const CaptureAuthorizationDetail&) const = default;
    [[nodiscard]] std::string label() const;
};

struct CaptureRecoveryCause {
    enum class Case { denied, restricted, settingsChanged, noMatch, startFailed, siteDismissed, siteBlocked };
    Case kind = Case::noMatch;
    // The device of the first three cases.
    CaptureInput input = CaptureInput::camera;

    static CaptureRecoveryCause denied(CaptureInput input) { return {Case::denied, input}; }
    static CaptureRecoveryCause restricted(CaptureInput input) { return {Case::restricted, input}; }
    static CaptureRecoveryCause settingsChanged(CaptureInput input) { return {Case::settingsChanged, input}; }
    static CaptureRecoveryCause noMatch() { return {Case::noMatch}; }
    static CaptureRecoveryCause startFailed() { return {Case::startFailed}; }
    static CaptureRecoveryCause siteDismissed() { return {Case::siteDismissed}; }
    static CaptureRecoveryCause siteBlocked() { return {Case::siteBlocked}; }

    bool hasDevice() const { return kind == Case::denied || kind == Case::restricted || kind == Case::settingsChanged; }
    bool operator==(const CaptureRecoveryCause& other) const
    {
        return kind == other.kind && (!hasDevice() || input == other.input);
    }
};

struct CaptureRecovery {
    std::uint64_t id = 0;
    sdk::ChromiumCaptureDocument document;
    // The frame of the page, as "plenix:frame".
    std::string target;
    bool focused = false;
    std::string origin;
    CaptureDevices devices = CaptureDevices::camera;
    std::uint32_t chosen = 0;
    SiteDeviceRules saved;
    CaptureRecoveryCause cause;
    std::optional<CaptureAuthorizationDetail> otherAuthorization;
    bool expanded = true;
    bool waitingForSettings = false;
    bool leftForSettings = false;
    bool settingsOpenFailed = false;

    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::string guidance() const;
    [[nodiscard]] std::string siteChoice() const;
    // The close button's words.
    [[nodiscard]] std::string closeLabel() const;
};

// The hint shown when the system's settings could not be opened.
inline constexpr const char* settingsOpenFailedHint = "Open Settings from the system menu to continue.";

} // namespace plenix::capture
