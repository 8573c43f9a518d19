/*
 * Builds and runs the small Qt window that reports a failed launch. `run` makes sure an
 * application object exists, shows what `makeWindow` returns and blocks in the event loop until it
 * ends. The text comes from the static `message`, which is read once while the window is built, so
 * it must be set beforehand. The retry button goes through the static `relaunch`, which by default
 * execs the bundle's executable in place of this process.
 */
#include "launcher/LaunchFailure.h"

#include "launcher/EngineArguments.h"
#include "launcher/LauncherApplication.h"
#include "platform/qt/Bundle.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace plenix::launcher {

std::string LaunchFailure::message;

std::function<void(const std::vector<std::string>&)> LaunchFailure::relaunch =
    [](const std::vector<std::string>& arguments) {
    // Without a CFBundleExecutable entry the name falls back to PlenixChromium, so contents at
    // /A/Contents give /A/Contents/MacOS/PlenixChromium.
    const auto bundle = platform::Bundle::main();
    const auto executable = bundle.string("CFBundleExecutable").value_or("PlenixChromium");
    execArguments((bundle.contents() / "MacOS" / executable).string(), arguments);
};

QWidget* LaunchFailure::makeWindow(const std::vector<std::string>& arguments)
{
    const auto bundle = platform::Bundle::main();
    auto* window = new QWidget;
    window->setObjectName("launch-failure");
    window->setWindowTitle(QString::fromStdString(bundle.string("CFBundleDisplayName").value_or("Plenix")));
    window->setAttribute(Qt::WA_DeleteOnClose);

    auto* headline = new QLabel("Unable to open the browser");
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    headlineFont.setPointSizeF(headlineFont.pointSizeF() * 1.25);
    headline->setFont(headlineFont);

    auto* text = new QLabel(QString::fromStdString(message));
    text->setObjectName("launch-failure.message");
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setMinimumWidth(360);

    auto* tryAgain = new QPushButton("Try again");
    tryAgain->setDefault(true);
    auto* quit = new QPushButton("Quit");
    // The lambda owns a copy of the arguments, so a click does not depend on the caller's vector.
    // `relaunch` is static and read at the click, so a replacement assigned after the window was
    // built still applies.
    QObject::connect(tryAgain, &QPushButton::clicked, window, [arguments] { relaunch(arguments); });
    QObject::connect(quit, &QPushButton::clicked, window, [] { QCoreApplication::quit(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(quit);
    buttons->addWidget(tryAgain);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(headline);
    layout->addWidget(text);
    layout->addLayout(buttons);
    window->adjustSize();
    return window;
}

void LaunchFailure::run(const std::vector<std::string>& arguments)
{
    // Declared before the window pointer so that it is destroyed last: widgets need a live
    // application. An existing instance is reused because Qt allows only one, and it is then left
    // alone on return.
    std::unique_ptr<LauncherApplication> application;
    if (QCoreApplication::instance() == nullptr)
        application = std::make_unique<LauncherApplication>();
    // The window deletes itself when closed; the pointer tells whether it is still there.
    QPointer<QWidget> window = makeWindow(arguments);
    window->show();
    QApplication::exec();
    // The loop can end while the window still exists. If closing it already destroyed it, the
    // QPointer is null and the delete does nothing.
    delete window.data();
}

} // namespace plenix::launcher
