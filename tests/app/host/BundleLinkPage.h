#pragma once

// One stored frame on a loopback page whose top-left corner is a green link to a red page that
// counts in its title and asks before it is left; focus mode on it, a held press on the link
// until its preview shows ready, and clicks on the preview's buttons by their logged places.

#include "BundleHeldLink.h"
#include "BundleWideFrame.h"
#include "StoredPlenix.h"

namespace plenix::testing {

constexpr QRgb pageColour = linkPageColour;
constexpr QRgb nextColour = qRgb(0xff, 0, 0);

class BundleLinkPage : public BundleHeldLink {
protected:
    void SetUp() override
    {
        BundleHeldLink::SetUp();
        // A counter only this document holds: a reload would start it again.
        serve(
            "<html><head><title>Next</title></head><body style='margin:0;height:100vh;background:#ff0000'>"
            "<script>let count = 0; setInterval(() => { document.title = 'Count ' + (++count); }, 200);"
            "addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });</script>"
            "</body></html>");
    }

    // Starts on the link page and waits until it shows in its frame.
    void open(QProcess& process) { openOnTheLinkPage(process); }

    // Opens the link page, enters focus mode and holds the pointer pressed on the link until its
    // preview shows ready; false after a failure already reported.
    bool openAndPreview(QProcess& process)
    {
        open(process);
        if (!HasFatalFailure())
            focus(process);
        if (!HasFatalFailure())
            holdTheLink(process, 1);
        return !HasFatalFailure();
    }
    // Enters focus mode on the frame and waits until its page fills the window.
    void focus(QProcess& process)
    {
        ASSERT_TRUE(clickEnterFocusMode(process)) << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] {
            const auto header = loggedRect(m_output, "The focused page header is");
            return header && header->height() == 36
                && colourArea(grabScreen(), m_area, pageColour).box.width() > m_window.width() * 3 / 4;
        })) << m_output.toStdString();
    }
    // Holds the pointer pressed on the link until the `opening`th preview shows ready, and keeps
    // the screen with the source page under the panel's scrim.
    void holdTheLink(QProcess& process, int opening)
    {
        BundleHeldLink::holdTheLink(process, opening, nextColour);
        if (!HasFatalFailure())
            save(grabScreen(), m_area, "bundle-link-preview-veiled");
    }

    // Keeps the preview by one of its buttons: the page becomes a second stored frame, joined
    // to its source by the one connector.
    void keepWith(QProcess& process, const char* button)
    {
        ASSERT_TRUE(clickButton(button)) << m_output.toStdString();
        ASSERT_TRUE(waitFor(
            process, [&] { return m_output.contains("The link preview is kept as a frame"); },
            std::chrono::seconds(15)))
            << m_output.toStdString();
        const fs::path library = m_root / "library";
        EXPECT_TRUE(waitFor(process, [&] { return storedFrames(library) == 2; })) << m_output.toStdString();
        EXPECT_EQ(storedText(library, "SELECT count(*) FROM frame_connectors"), "1");
        const std::string kept = storedText(library,
            "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)");
        EXPECT_NE(kept.find(m_site->url("/next")), std::string::npos) << kept;
    }
};

} // namespace plenix::testing
