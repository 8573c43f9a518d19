#include "app/plenixes/sheets/SheetParts.h"

#include "app/uikit/ThemeQt.h"
#include "platform/Log.h"

#include <QApplication>
#include <QLabel>

namespace plenix::sheets {

QLabel* sheetMessage(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = QApplication::font();
    font.setPointSizeF(12);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label->hide();
    return label;
}

void showSheetMessage(QLabel* label, const QString& text, themes::ThemeRole role,
    const std::optional<themes::ResolvedTheme>& theme, const QString& identifier)
{
    QPalette palette = label->palette();
    QColor colour;
    if (theme) {
        colour = uikit::toQColor(uikit::roleColor(theme->shell, role));
    } else {
        colour = QApplication::palette().color(QPalette::WindowText);
        if (role == themes::ThemeRole::textSecondary)
            colour.setAlphaF(0.6);
    }
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setObjectName(identifier);
    label->setText(text);
    label->show();
}

namespace {

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

std::string placed(const QWidget* widget)
{
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

} // namespace

void reportSheet(const QWidget* sheet)
{
    if (!hostLog().isEnabled(platform::LogLevel::debug))
        return;
    std::string line = "Plenix sheet " + sheet->objectName().toStdString() + " shown at " + placed(sheet);
    for (const QWidget* child : sheet->findChildren<QWidget*>()) {
        if (child->objectName().startsWith(QLatin1String("plenix.")) && child->isVisible())
            line += ", " + child->objectName().toStdString() + " at " + placed(child);
    }
    hostLog().debug(line);
}

void reportSheetMessage(const QWidget* sheet, const QString& text)
{
    if (hostLog().isEnabled(platform::LogLevel::debug))
        hostLog().debug("Plenix sheet " + sheet->objectName().toStdString() + " says \"" + text.toStdString() + "\"");
}

void reportSheetClosed(const QString& identifier)
{
    if (hostLog().isEnabled(platform::LogLevel::debug))
        hostLog().debug("Plenix sheet " + identifier.toStdString() + " closed");
}

} // namespace plenix::sheets
