/*
 * Reads the application's name, icon, version and release date from its bundle and builds the
 * About window from them. read() collects the values once, versionLine() and releaseLine() turn
 * them into text, and window() lays them out. A missing version or build becomes empty text, while
 * a missing date drops its line altogether.
 */
#include "app/host/PlenixAbout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>

namespace plenix::host {

namespace {

QString text(const platform::Bundle& bundle, std::string_view key)
{
    return QString::fromStdString(bundle.string(key).value_or(std::string()));
}

// The label has no parent yet; it gets one when the layout holding it is installed on the window.
// The placeholder colour sets it back from the product name.
QLabel* selectableLabel(const QString& text, const char* objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

QString PlenixAbout::productName(const platform::Bundle& bundle)
{
    const auto name = bundle.string("CFBundleDisplayName");
    return name ? QString::fromStdString(*name) : QStringLiteral("Plenix Browser");
}

PlenixAbout PlenixAbout::read(const platform::Bundle& bundle)
{
    PlenixAbout about;
    about.name = productName(bundle);
    // The application's own icon where one is set; otherwise the icon the desktop shows for the bundle.
    about.icon = QGuiApplication::windowIcon();
    if (about.icon.isNull())
        about.icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(bundle.url().string())));
    about.version = text(bundle, "CFBundleShortVersionString");
    about.build = text(bundle, "CFBundleVersion");
    // A date stored as text is not a date.
    if (const auto* value = bundle.object("PlenixReleaseDate"); value != nullptr && value->date() != nullptr)
        about.releaseDate = *value->date();
    return about;
}

QString PlenixAbout::versionLine() const
{
    return QCoreApplication::translate("PlenixAbout", "Version %1 (%2)").arg(version, build);
}

std::optional<QString> PlenixAbout::releaseLine() const
{
    if (!releaseDate)
        return std::nullopt;
    // The seconds are read in UTC so that the release shows the same calendar day in every time
    // zone.
    const auto instant = QDateTime::fromSecsSinceEpoch(releaseDate->secondsSince1970, QTimeZone::utc());
    const QString date = QLocale().toString(instant.date(), QLocale::LongFormat);
    return QCoreApplication::translate("PlenixAbout", "Released %1").arg(date);
}

QWidget* PlenixAbout::window(const platform::Bundle& bundle)
{
    const auto about = read(bundle);
    // Without a parent the window belongs to the caller. The customised hints leave a title bar
    // with a close button, and no delete-on-close attribute is set, so the window survives
    // closing.
    auto* window =
        new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName("about");
    window->setWindowTitle(QStringLiteral("About ") + about.name);

    auto* icon = new QLabel;
    icon->setObjectName("about.icon");
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(80, 80);
    icon->setPixmap(about.icon.pixmap(QSize(80, 80)));
    icon->setAccessibleName(QCoreApplication::translate("PlenixAbout", "%1 icon").arg(about.name));

    auto* name = new QLabel(about.name);
    name->setObjectName("about.name");
    name->setAlignment(Qt::AlignHCenter);
    // Plain text keeps a name that contains markup characters from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    QFont heading = name->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    name->setFont(heading);

    auto* details = new QVBoxLayout;
    details->setSpacing(4);
    details->addWidget(selectableLabel(about.versionLine(), "about.version"));
    // Without a date no label is added, and the window's height, measured further down, shrinks
    // with it.
    if (const auto released = about.releaseLine())
        details->addWidget(selectableLabel(*released, "about.released"));

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addLayout(details);

    // Fixed width, natural height: the window cannot be resized.
    window->setFixedWidth(320);
    // The height is taken after the width is fixed and all labels are in the layout, since the
    // size hint depends on both.
    window->setFixedHeight(window->sizeHint().height());
    if (const auto* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

} // namespace plenix::host
