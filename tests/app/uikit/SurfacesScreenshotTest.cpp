/*
 * Builds one window per theme mode, fills it with the kit's surfaces and saves a grab of it as a
 * PNG in the artifacts directory. The theme is set on the window, and is also passed directly to
 * the surfaces that are constructed from it. The popover's opening motion is moved to its end by
 * hand before the grab. No pixels are compared: the test fails only if the window is not exposed
 * or the image cannot be written, so a changed look has to be spotted by eye.
 */
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeSurfaceView.h"
#include "app/uikit/ContentSurface.h"
#include "app/uikit/UtilityPopover.h"
#include "app/uikit/ViewEnvironment.h"

#include "UikitTestSupport.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

// The kit's surfaces over a content surface, light and dark, for review: a raised card, a
// floating card, a navigation strip rounded on one side, an open utility popover and a dialog
// presented as a sheet.
TEST(UikitSurfacesScreenshot, everySurfaceOverTheContentSheet)
{
    testing::testApplication();
    // QImage::save does not create directories, so the target has to exist before the first grab.
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    for (const themes::ThemeMode mode : {themes::ThemeMode::light, themes::ThemeMode::dark}) {
        const themes::ResolvedTheme theme = testing::presetTheme(mode);
        // A new window for each mode; its destructor deletes the child widgets, so nothing of the
        // light pass is left in the dark one.
        QWidget window;
        window.resize(1000, 640);
        setBrowserTheme(&window, theme);
        auto* sheet = new ContentSurfaceView(ContentSurface {theme.contentSurface,
                                                 themes::ThemePaintVector(theme.contentSurface.base.display,
                                                     theme.contentSurface.washStops)},
            &window);
        sheet->setGeometry(window.rect());

        // The radii are zero on the left, where the strip touches the window's edge, and 16 on the
        // right.
        auto* rail = new ChromeSurfaceView(ChromeNavigationSurface {theme, {0, 16, 16, 0}}, &window);
        rail->setSurfaceFrame(QRectF(0, 60, 64, 420));
        auto* raised = new ChromeSurfaceView(ChromeRaisedSurface {theme, 16}, &window);
        raised->setSurfaceFrame(QRectF(110, 60, 300, 180));
        auto* floating = new ChromeSurfaceView(ChromeFloatingSurface {theme, 14, false}, &window);
        floating->setSurfaceFrame(QRectF(110, 300, 300, 120));

        auto* popover = new UtilityPopover(
            [](QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("Downloads"), parent);
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumHeight(160);
            return label;
            },
            &window);
        const UtilityPopoverLayout layout {1000, 900};
        popover->setState(true, false, layout, theme);
        // Jumping to the full duration puts the motion at its end without waiting, so the grab
        // does not catch the popover half open.
        popover->motion()->setCurrentTime(popover->motion()->duration());
        // The floating surface's left shadow extent is subtracted so that the card's edge, rather
        // than the outer edge of its shadow, falls on the layout's leading position.
        popover->move(int(layout.leading() - ChromeFloatingSurface::shadowExtent().left()), 380);

        auto* dialog = new ChromeDialog(QStringLiteral("Delete “Research”?"),
            QStringLiteral("Its frames and connectors go with it. This cannot be undone."), 20,
            new QLabel(QStringLiteral("3 frames")),
            {new QPushButton(QStringLiteral("Cancel")), new QPushButton(QStringLiteral("Delete"))});
        // The sheet is presented in a host covering only the right part of the window, which keeps
        // it apart from the cards at the left.
        auto* host = new QWidget(&window);
        host->setGeometry(440, 0, 560, 360);
        ChromeSheet::present(dialog, host);

        window.show();
        // A failure here leaves the whole test, so the dark image is not written if the light
        // window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        const QString file =
            QStringLiteral(PLENIX_ARTIFACTS_DIR "/uikit-surfaces-%1.png")
                .arg(mode == themes::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
        EXPECT_TRUE(image.save(file));
    }
}

} // namespace
} // namespace plenix::uikit
