// Page questions in the real bundle, with input at the window: alert, confirm and prompt show
// as window-modal dialogs whose answers reach the page.

#include "BundleCommandBar.h"

namespace plenix::testing {

class BundlePageDialogs : public BundleCommandBar {
protected:
    static QByteArray page(const char* colour, const char* script)
    {
        return "<html><head><title>ready</title><script>" + QByteArray(script) + "</script></head>"
            + "<body style='margin:0;height:100vh;background:" + colour + "'></body></html>";
    }
    // Starts the bundle with one stored frame showing `address` and waits until its page fills
    // with `colour`; answers the frame's place on the screen.
    std::optional<ColourArea> startShowing(QProcess& process, const std::string& address, QRgb colour)
    {
        plenix::host::testing::writeFramesShowing(m_root / "library", {address});
        start(process);
        return waitForColour(process, colour);
    }
    // Answers the question on screen with Return, after a click on its text gives it the keys:
    // the test display has no window manager to hand them over.
    bool answerWithReturn(QProcess& process)
    {
        std::optional<QRect> dialog;
        waitFor(
            process,
            [&] {
            for (const QRect& viewable : viewableWindows())
                if (viewable.width() > 100 && viewable.width() < 800 && viewable.height() > 40
                    && viewable.height() < 400)
                    dialog = viewable;
            return dialog.has_value();
            },
            std::chrono::seconds(10));
        return dialog && xtestClick(dialog->center().x(), dialog->top() + 12) && (QThread::msleep(300), true)
            && strokes({{"Return"}});
    }
    // Answers with Return until the host logs `next`: under load the click may find the last
    // question's window still on screen. A Return too many takes the next question's default,
    // which is the answer this test gives anyway. What the host logs late, while a later attempt
    // looks for a question that is gone, still counts.
    bool answerUntil(QProcess& process, const QString& next)
    {
        for (int attempt = 0; attempt < 4 && !m_output.contains(next); ++attempt) {
            if (!answerWithReturn(process))
                continue;
            if (waitFor(
                    process, [&] { return m_output.contains(next); }, std::chrono::seconds(8)))
                return true;
        }
        return m_output.contains(next);
    }
};

TEST_F(BundlePageDialogs, AlertConfirmAndPromptShowAsWindowModalDialogsWhoseAnswersThePageRecords)
{
    LoopbackPages pages({{"/dialogs.html",
        page("#ff0000",
            "document.addEventListener('click', () => {"
            "  alert('Hello from the page');"
            "  const sure = confirm('Keep going?');"
            "  const name = prompt('Your name?', 'fallback');"
            "  document.title = 'answers ' + sure + ' ' + name;"
            "}, {once: true});")}});
    QProcess process;
    const auto shown = startShowing(process, pages.address("/dialogs.html"), qRgb(0xff, 0, 0));
    ASSERT_TRUE(shown) << m_output.toStdString();
    // The first click chooses the frame; once its page takes a click it asks.
    const QString alert = QStringLiteral("A page asks \"Hello from the page\"");
    for (int attempt = 0; attempt < 4 && !m_output.contains(alert); ++attempt) {
        ASSERT_TRUE(xtestClick(shown->box.center().x(), shown->box.center().y()));
        waitFor(
            process, [&] { return m_output.contains(alert); }, std::chrono::seconds(3));
    }
    ASSERT_TRUE(m_output.contains(alert)) << m_output.toStdString();
    QThread::msleep(500);
    save(grabScreen(), m_area, "bundle-page-dialogs-alert");
    ASSERT_TRUE(answerUntil(process, "A page asks \"Keep going?\"")) << m_output.toStdString();
    QThread::msleep(300);
    ASSERT_TRUE(answerUntil(process, "A page asks \"Your name?\"")) << m_output.toStdString();
    QThread::msleep(500);
    save(grabScreen(), m_area, "bundle-page-dialogs-prompt");
    EXPECT_TRUE(answerUntil(process, "its caption \"answers true fallback\"")) << m_output.toStdString();
    stop(process);
}

} // namespace plenix::testing
