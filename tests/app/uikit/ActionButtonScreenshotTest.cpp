/*
 * Draws a grid of buttons, one row per variant and one column per state, and saves it as an image,
 * once with a theme and once without. Hover, press and disabled states are set on the live buttons
 * after layout, and running fades are moved to their end before the grab. It checks that the
 * images can be made and saved, not how they look.
 */
#include "app/uikit/ChromeActionButtonStyle.h"

#include "app/uikit/ViewEnvironment.h"
#include "UikitTestSupport.h"

#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

using Variant = ChromeActionButtonStyle::Variant;

// Renders every variant in every state, with the default plenix theme and without one, for review.
TEST(UikitActionButtonScreenshot, everyVariantInEveryState)
{
    testing::testApplication();
    // The row and column loops below use the fixed bounds 5 and 4, which must grow with these
    // arrays or new entries will not be drawn.
    const struct {
        Variant variant;
        const char* name;
        const char* label;
    } variants[] = {
        {Variant::primary, "primary", "Done"},
        {Variant::secondary, "secondary", "Import Passwords"},
        {Variant::destructive, "destructive", "Stop Sharing"},
        {Variant::ghost, "ghost", "Open in Tab"},
        {Variant::downloadRow, "downloadRow", "Show in Folder"},
    };
    const char* states[] = {"rest", "hovered", "pressed", "disabled"};

    for (const bool themed : {true, false}) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette background = sheet.palette();
        // A fixed white background keeps the sheet's backdrop the same whatever palette the
        // platform supplies.
        background.setColor(QPalette::Window, Qt::white);
        sheet.setPalette(background);
        if (themed)
            setBrowserTheme(&sheet, testing::presetTheme());
        // Hover shows its end colour at once instead of the first frame of its fade.
        setAccessibilityReduceMotion(&sheet, true);

        auto* grid = new QGridLayout(&sheet);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(12);
        grid->setContentsMargins(16, 16, 16, 16);
        for (int column = 0; column < 4; ++column)
            grid->addWidget(new QLabel(QString::fromLatin1(states[column])), 0, column + 1);

        std::vector<std::pair<ChromeActionButton*, int>> buttons;
        for (int row = 0; row < 5; ++row) {
            grid->addWidget(new QLabel(QString::fromLatin1(variants[row].name)), row + 1, 0);
            for (int column = 0; column < 4; ++column) {
                auto* button =
                    new ChromeActionButton(QString::fromLatin1(variants[row].label), {variants[row].variant, {}});
                grid->addWidget(button, row + 1, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
                // The column number is stored with the button because it selects the state applied
                // later: 1 is hovered, 2 pressed, 3 disabled.
                buttons.emplace_back(button, column);
            }
        }
        sheet.show();
        // Size and layout are settled before the events below, which take their positions from
        // each button's rectangle.
        sheet.adjustSize();

        for (auto [button, column] : buttons) {
            // The pressed column gets the pointer as well, as in real use, where a button is under
            // the pointer when pressed.
            if (column == 1 || column == 2) {
                const QPointF centre = QRectF(button->rect()).center();
                QEnterEvent enter(centre, centre, button->mapToGlobal(centre));
                QCoreApplication::sendEvent(button, &enter);
                ASSERT_TRUE(button->isHovered());
            }
            if (column == 2)
                button->setDown(true);
            if (column == 3)
                button->setEnabled(false);
        }

        // The row variant fades into its disabled colours; show where the fade ends.
        for (QVariantAnimation* fade : sheet.findChildren<QVariantAnimation*>())
            fade->setCurrentTime(fade->duration());

        const QImage image = sheet.grab().toImage();
        ASSERT_FALSE(image.isNull());
        QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
        const QString path = QStringLiteral(PLENIX_ARTIFACTS_DIR "/uikit-action-buttons-%1.png")
                                 .arg(themed ? QStringLiteral("themed") : QStringLiteral("no-theme"));
        // A failed save does not end the test, so the sheet without a theme is still attempted; a
        // null image above does end it.
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        RecordProperty(themed ? "themed" : "noTheme", path.toStdString());
    }
}

} // namespace
} // namespace plenix::uikit
