#pragma once

// The real parts of one regular window in this process: the window model, its content shown in a
// 1280 × 800 window, and the library session they open on a library in a temporary folder.

#include "app/host/desktop/BrowserWindowParts.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/window/content/BrowserWindowContent.h"
#include "native/bridge/BrowserBridge.h"
#include "native/view/PlenixHostView.h"
#include "support/EventLoopWait.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace plenix::host::testing {

// The window's page factory when the test needs no page; it counts the bridge's requests.
class NoPages final : public PlenixEmbeddedPageFactory {
public:
    std::shared_ptr<PlenixChromiumPage> makePage() override
    {
        ++requests;
        return nullptr;
    }
    int requests = 0;
};

class WindowPartsFixture : public ::testing::Test {
protected:
    // `folder` names the library's temporary folder; `pages` makes the window's pages.
    explicit WindowPartsFixture(std::string folder, PlenixEmbeddedPageFactory* pages = nullptr)
        : m_folder(std::move(folder))
        , m_pages(pages ? pages : &m_noPages)
    {
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        m_root = std::filesystem::temp_directory_path() / (m_folder + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        ::setenv("PLENIX_LIBRARY_PATH", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        closeWindow();
        ::unsetenv("PLENIX_LIBRARY_PATH");
        std::filesystem::remove_all(m_root);
    }

    // Makes the model and shows its content in a window; does not wait for the library.
    void openWindow(RegularWindowModelHandlers handlers)
    {
        m_model = m_parts->makeModel(*m_pages, nullptr, std::move(handlers), nullptr);
        ASSERT_NE(m_model, nullptr);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_content = dynamic_cast<window::content::BrowserWindowContent*>(m_parts->makeContent(*m_model));
        ASSERT_NE(m_content, nullptr);
        m_content->setParent(m_window.get());
        m_content->resize(1280, 800);
        m_window->show();
        m_view = dynamic_cast<view::PlenixHostView*>(m_content->bridge().hostView());
        ASSERT_NE(m_view, nullptr);
    }
    // The window's handlers that note the end of its quit.
    RegularWindowModelHandlers handlersNotingQuit()
    {
        RegularWindowModelHandlers handlers;
        handlers.finishEmbeddedSession = [this] { m_quitFinished = true; };
        return handlers;
    }
    void closeWindow()
    {
        m_window.reset();
        m_model.reset();
        m_content = nullptr;
        m_view = nullptr;
    }

    // The newest open library session, none before the window opens one.
    static std::shared_ptr<library::PlenixLibrarySession> session()
    {
        const auto open = library::openSessions();
        return open.empty() ? nullptr : open.back();
    }
    // Whether the window's library session opened and shows a plenix within 10 s.
    static bool sessionShowsAPlenix()
    {
        return plenix::testing::waitFor(
            [] { return session() && session()->ready.peek() && session()->selected.peek(); });
    }

    std::string m_folder;
    std::filesystem::path m_root;
    std::shared_ptr<RegularWindowParts> m_parts = makeBrowserWindowParts();
    NoPages m_noPages;
    PlenixEmbeddedPageFactory* m_pages;
    std::shared_ptr<RegularWindowModel> m_model;
    std::unique_ptr<QWidget> m_window;
    window::content::BrowserWindowContent* m_content = nullptr;
    view::PlenixHostView* m_view = nullptr;
    bool m_quitFinished = false;
};

} // namespace plenix::host::testing
