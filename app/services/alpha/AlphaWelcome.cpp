/*
 * Shows a window that takes an e-mail address, hands it to the sign-up and, once that is recorded,
 * replaces the process with the bundle's launcher. A submission passes from submit to
 * registerEmail and back to its callback, which either closes the window or shows a message and
 * lets the user try again. Closing is the single way out to the browser: closeEvent starts it when
 * m_registered is set and quits otherwise. Colours are worked out on a pool thread and applied on
 * the main thread. An application object has to exist before the window, and has to outlive it.
 */
#include "app/services/alpha/AlphaWelcome.h"

#include "app/plenixes/themes/views/SystemThemeAppearance.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/services/feedback/ReplyEmail.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"
#include "launcher/AlphaSignupRecord.h"
#include "platform/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace plenix::services {
namespace {

const QString invalidAddress =
    QStringLiteral("Enter an email address like %1.").arg(QLatin1String(AlphaWelcome::exampleAddress));
const QString saveFailed = QStringLiteral(
    "Plenix couldn\u2019t save your signup on this computer. Check that your profile is writable and try again.");
const QString confirmFailed =
    QStringLiteral("We couldn\u2019t confirm your signup. Check your connection and try again.");

// Replaces the process with this bundle's launcher, passing the arguments it was started with.
void relaunch()
{
    // The pointers collected below point into these strings, so this vector has to live until
    // execv has been called.
    const std::vector<std::string> arguments = launcher::processArgumentVector();
    const std::filesystem::path executable = platform::Bundle::main().contents() / "MacOS/PlenixChromium";
    std::vector<char*> vector;
    for (const std::string& argument : arguments)
        vector.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the argument list by this null entry. It returns only when it fails;
    // on success nothing after the call runs.
    vector.push_back(nullptr);
    ::execv(executable.c_str(), vector.data());
}

} // namespace

AlphaWelcome::AlphaWelcome(AlphaSignup signup, QWidget* parent)
    : QWidget(parent)
    , m_signup(std::move(signup))
    , m_appearance(std::make_unique<themes::SystemThemeAppearance>())
{
    // Both hooks are public and are looked up when they are called, so a replaced quit is also the
    // one used after a failed relaunch.
    startBrowser = [this] {
        relaunch();
        // Returned: the relaunch failed, and the user starts the app again by hand.
        if (quit)
            quit();
    };
    // Ends the exec loop that runAlphaWelcome is waiting in, so control returns there.
    quit = [] { QCoreApplication::exit(0); };

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* later =
        new QLabel(QStringLiteral("If you\u2019d rather wait for a later version, that\u2019s completely fine."));
    later->setObjectName(QStringLiteral("alpha.later"));
    later->setWordWrap(true);
    rows->addWidget(later);
    rows->addSpacing(8);
    auto* caption = new QLabel(QStringLiteral("Email address"));
    caption->setFont(uikit::ChromeTypography::label());
    rows->addWidget(caption);

    uikit::ChromeTextField::Configuration field;
    field.title = QStringLiteral("Email address");
    field.identifier = QStringLiteral("alpha.email");
    field.placeholder = QLatin1String(exampleAddress);
    field.submit = [this] { submit(); };
    field.cancel = [] {};
    m_field = new uikit::ChromeTextField(field);
    m_field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // An edit makes the shown message out of date, and the join button depends on the text, so
    // both are brought up to date here.
    connect(m_field, &uikit::ChromeTextField::textEdited, this, [this] {
        setStatus({});
        refresh();
    });
    rows->addWidget(m_field);

    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("alpha.status"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->hide();
    rows->addWidget(m_statusLabel);

    using Style = uikit::ChromeActionButtonStyle;
    m_quitButton = new uikit::ChromeActionButton(QStringLiteral("Quit"), Style {Style::Variant::secondary, {}});
    m_quitButton->setObjectName(QStringLiteral("alpha.quit"));
    connect(m_quitButton, &QAbstractButton::clicked, this, [this] {
        if (quit)
            quit();
    });
    m_join = new uikit::ChromeActionButton(QStringLiteral("Join the alpha"), Style {Style::Variant::primary, {}});
    m_join->setObjectName(QStringLiteral("alpha.join"));
    m_join->setAccessibleName(QStringLiteral("alpha.join"));
    connect(m_join, &QAbstractButton::clicked, this, [this] { submit(); });

    m_dialog = new uikit::ChromeDialog(QStringLiteral("Welcome to Plenix Browser"),
        QStringLiteral(
            "Plenix is in early alpha. To try it, please share your email so I can ask how Plenix is working "
            "for you and follow up on your questions."),
        20, content, {m_quitButton, m_join}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    setObjectName(QLatin1String(windowIdentifier));
    setWindowTitle(QStringLiteral("Plenix Browser"));
    setAutoFillBackground(true);

    connect(m_appearance.get(), &themes::SystemThemeAppearance::modeChanged, this, [this] { resolveTheme(); });
    // The field is still empty, so this leaves the join button disabled from the start.
    refresh();
}

AlphaWelcome::~AlphaWelcome() = default;

QString AlphaWelcome::email() const
{
    return m_field->text();
}

void AlphaWelcome::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Started before resolveTheme, which reads the mode from it.
    m_appearance->start();
    resolveTheme();
    m_field->setFocusBinding(true);
}

void AlphaWelcome::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // submit sets m_registered before it calls close, so only a recorded sign-up gets to the
    // browser; closing the window earlier ends the application.
    if (m_registered && startBrowser)
        startBrowser();
    else if (quit)
        quit();
}

void AlphaWelcome::submit()
{
    // Return in the field comes here without passing the join button, so the button's disabled
    // state alone would not stop a second request.
    if (m_submitting || m_registered)
        return;
    const auto address = ReplyEmail::normalized(email());
    if (!address) {
        setStatus(invalidAddress);
        m_field->setFocusBinding(true);
        return;
    }
    // Set before refresh, which reads it to lock the field and the button while the request runs.
    m_submitting = true;
    setStatus({});
    refresh();
    // Passing this window as the context ties the request to it: if the window is destroyed the
    // callback is not called, so the captured pointer stays valid whenever it is used.
    m_signup.registerEmail(*address, this, [this](std::optional<AlphaSignup::Error> error) {
        if (!error) {
            // Has to come before close, because closeEvent reads it to choose between the browser
            // and quitting.
            m_registered = true;
            refresh();
            close();
            return;
        }
        m_submitting = false;
        // Only a receipt failure gives the message about the profile. An unavailable service and
        // an error held as text both give the one about the connection. The type is tested first
        // because std::get throws when the variant holds the text.
        const bool receipt = std::holds_alternative<AlphaSignup::Failure>(*error)
            && std::get<AlphaSignup::Failure>(*error) == AlphaSignup::Failure::receipt;
        setStatus(receipt ? saveFailed : confirmFailed);
        refresh();
        m_field->setFocusBinding(true);
    });
}

void AlphaWelcome::setStatus(const QString& status)
{
    m_status = status;
    m_statusLabel->setText(status);
    m_statusLabel->setVisible(!status.isEmpty());
    // Applies only when this widget sits inside another window, which is then fitted to the label
    // appearing or going away.
    if (auto* top = window(); top && top != this)
        top->adjustSize();
}

void AlphaWelcome::refresh()
{
    m_join->setText(m_submitting ? QStringLiteral("Joining\u2026") : QStringLiteral("Join the alpha"));
    // Only blank text is ruled out here. A single "a" enables the button, and submit then decides
    // whether it is an address.
    m_join->setEnabled(!email().trimmed().isEmpty() && !m_submitting && !m_registered);
    m_field->setEnabled(!m_submitting && !m_registered);
}

void AlphaWelcome::resolveTheme()
{
    // Read on the main thread and copied into the task, so the worker touches neither the window
    // nor its appearance object.
    const themes::ThemeInput input(themes::ThemeSeed::rose(), m_appearance->mode(), themes::ThemeContrast::normal,
        uikit::AccessibilityReduceTransparencyKey::defaultValue() ? themes::ThemeTransparency::reduced
                                                                  : themes::ThemeTransparency::standard,
        themes::ThemeBackground::solid, 1, std::nullopt);
    // Suppose run 1 takes longer than run 2: when its answer arrives m_themeRun is 2, so 1 is
    // dropped and the newer theme stays.
    const int run = ++m_themeRun;
    QPointer<AlphaWelcome> self(this);
    // Resolved off the main thread; a later run drops this one's answer.
    QThreadPool::globalInstance()->start([self, input, run] {
        auto resolved = themes::ThemeResolver::resolve(input);
        // Stays empty when resolving fails; the window then takes the system colours and the label
        // loses its style sheet.
        std::optional<themes::ResolvedTheme> theme;
        if (resolved)
            theme = std::move(*resolved);
        // Posted to the application object so that it runs on the main thread, where the window
        // may be tested and changed without it being destroyed in between.
        QMetaObject::invokeMethod(qApp, [self, run, theme = std::move(theme)] {
            if (!self || run != self->m_themeRun)
                return;
            uikit::setBrowserTheme(self, theme);
            QPalette palette = self->palette();
            // Taken from the application and not from the window, whose palette may still hold the
            // colours of an earlier theme.
            const QPalette system = QApplication::palette();
            palette.setColor(QPalette::Window,
                theme ? uikit::toQColor(theme->dialog.background) : system.color(QPalette::Window));
            palette.setColor(QPalette::WindowText,
                theme ? uikit::toQColor(theme->dialog.title) : system.color(QPalette::WindowText));
            self->setPalette(palette);
            // Found by the object name given in the constructor; the two have to stay the same.
            self->findChild<QLabel*>(QStringLiteral("alpha.later"))
                ->setStyleSheet(theme
                        ? QStringLiteral("color: %1").arg(uikit::toQColor(theme->dialog.description).name())
                        : QString());
        });
    });
}

void runAlphaWelcome()
{
    // Declared before the window so that it is destroyed after it; a widget must not outlive its
    // application.
    std::unique_ptr<QApplication> own;
    // QApplication keeps referring to the count and the argument array for as long as it lives, so
    // they are static and not on the stack.
    static std::vector<std::string> arguments;
    static std::vector<char*> vector;
    static int count = 0;
    if (!qApp) {
        arguments = launcher::processArgumentVector();
        for (std::string& argument : arguments)
            vector.push_back(argument.data());
        vector.push_back(nullptr);
        // Leaves out the closing null: two arguments make three entries in the vector and a count
        // of 2.
        count = int(arguments.size());
        own = std::make_unique<QApplication>(count, vector.data());
    }
    auto signup = AlphaSignup::current();
    if (!signup) {
        platform::Log("local.plenix.browser", "Alpha").info("No alpha sign-up is asked for in this process.");
        return;
    }
    AlphaWelcome welcome(std::move(*signup));
    welcome.adjustSize();
    welcome.show();
    QApplication::exec();
}

} // namespace plenix::services

// The launcher's entry into the welcome, on its main thread.
extern "C" __attribute__((visibility("default"))) void PlenixRunAlphaWelcome()
{
    // Widgets belong to the application's thread. When there is no application yet, the check
    // passes and the calling thread becomes that thread.
    if (qApp && QThread::currentThread() != qApp->thread()) {
        std::fprintf(stderr, "PlenixRunAlphaWelcome must be called on the main thread.\n");
        std::abort();
    }
    plenix::services::runAlphaWelcome();
}
