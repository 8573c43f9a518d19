// Loading visuals read back by grab(): the progress fill and its front edge, the shimmer band on
// the clock, and the focus-mode loading backdrop with its accessibility element.
#include "app/frames/header/LoadingVisuals.h"

#include "HeaderTestSupport.h"

#include <QAccessible>
#include <QDateTime>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace plenix::frames {
namespace {

using testing::readColour;

const LoadingColours colours {QColor(0, 200, 0), QColor(255, 0, 0)};
constexpr int W = 200;
constexpr int H = 20;

// A shimmer clock that reads `t` seconds on a fake clock that stays put.
ShimmerClock standingAt(const platform::FakeClock& clock, double t)
{
    return {&clock, t - std::chrono::duration<double>(clock.now().time_since_epoch()).count()};
}

// The widget drawn over white, so that what it leaves clear reads white.
QImage grabbed(QWidget& widget)
{
    QImage image(widget.size() * widget.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(widget.devicePixelRatioF());
    image.fill(Qt::white);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

TEST(LoadingVisualsTest, TheFillGrowsFromTheLeadingEdgeWithAOnePixelFrontEdge)
{
    struct Case {
        double fraction;
        int filled; // device pixels of pure fill
        bool edge;
    };
    for (const Case& c : {Case {0.5, W / 2 - 1, true}, Case {1, W, false}, Case {1.5, W, false}, Case {0, 0, false},
             Case {-0.2, 0, false}, Case {std::nan(""), 0, false}}) {
        SCOPED_TRACE(c.fraction);
        ChromeProgressFill fill(colours, true);
        fill.resize(W, H);
        fill.setFraction(c.fraction);
        const QImage image = grabbed(fill);
        testing::saveArtifact(image, QStringLiteral("progress-fill-%1").arg(c.fraction));
        const int y = H / 2;
        if (c.filled > 0) {
            for (const int x : {0, c.filled / 2, c.filled - 1})
                EXPECT_EQ(readColour(image, x, y), colours.fill) << "x " << x;
        } else {
            EXPECT_EQ(readColour(image, 0, y), QColor(Qt::white));
        }
        if (c.edge) {
            const QColor front = readColour(image, c.filled, y);
            EXPECT_GT(front.red(), 60) << "the edge runs towards the edge colour";
            EXPECT_EQ(readColour(image, c.filled + 1, y), QColor(Qt::white)) << "one device pixel wide";
        } else if (c.filled == W) {
            EXPECT_EQ(readColour(image, W - 1, y), colours.fill) << "no edge at the end";
        }
    }
}

TEST(LoadingVisualsTest, TheShimmerBandFollowsTheClock)
{
    // t / 1.7 whole: the centre at −0.34 W, off the leading side; just before the next whole
    // number, near 1.34 W.
    EXPECT_NEAR(WebFrameShimmer::bandCentre(1.7 * 1000), -0.34, 1e-9);
    EXPECT_NEAR(WebFrameShimmer::bandCentre(1.7 * 1001 - 1e-6), 1.34, 1e-5);
    EXPECT_NEAR(WebFrameShimmer::bandCentre(1.7 * 1000.5), 0.5, 1e-9);
    // A zero height counts as 1.
    EXPECT_EQ(WebFrameShimmer::geometry(W, 0).r, W);
    EXPECT_EQ(WebFrameShimmer::geometry(W, 40).r, 5);

    const QColor ink(255, 0, 0);
    struct Case {
        double t;
        double centre; // of the band at mid-height, in widths; none off the view
    };
    for (const Case& c : {Case {1.7 * 1000.5, 0.5}, Case {1.7 * 1000, -0.34}}) {
        SCOPED_TRACE(c.t);
        const platform::FakeClock clock;
        WebFrameShimmer shimmer(ink, Qt::white, nullptr, standingAt(clock, c.t));
        shimmer.resize(W, H);
        const QImage image = grabbed(shimmer);
        testing::saveArtifact(image, QStringLiteral("shimmer-%1").arg(c.centre));
        const int y = H / 2;
        if (c.centre > 0) {
            EXPECT_GT(readColour(image, int(c.centre * W), y).green(), 0);
            EXPECT_LT(readColour(image, int(c.centre * W), y).green(), 30) << "pure ink at the centre";
            // The whole gradient spans half the width along a line.
            EXPECT_EQ(readColour(image, 0, y), QColor(Qt::white));
            EXPECT_EQ(readColour(image, W - 1, y), QColor(Qt::white));
            EXPECT_LT(readColour(image, int(0.4 * W), y).green(), 250);
            // The band leans forward: higher up it lies further right.
            EXPECT_LT(readColour(image, int(0.56 * W), 1).green(), readColour(image, int(0.56 * W), H - 2).green());
        } else {
            for (int x = 0; x < W; x += 10)
                EXPECT_EQ(readColour(image, x, y), QColor(Qt::white)) << "x " << x;
        }
    }
}

// The system clock is the steady clock set to the seconds since 1 January 2001, so every shimmer's
// phase is the wall clock's, as before; a sign or epoch slip would put it years away.
TEST(LoadingVisualsTest, TheSystemShimmerClockReadsTheSecondsSinceTheReferenceDate)
{
    const double wall = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - 978'307'200;
    EXPECT_NEAR(systemShimmerClock().seconds(), wall, 60);
}

TEST(LoadingVisualsTest, TheFocusBackdropIsOneElementWithAFillAndAShimmerUnlessReduced)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        QWidget host;
        const platform::FakeClock clock;
        auto* background = new FocusLoadingBackground(colours, reduced, &host, standingAt(clock, 1.7 * 1000.5));
        background->resize(W, H);
        host.resize(W, H);
        host.show();
        EXPECT_EQ(background->objectName(), QStringLiteral("webpage.focusLoading"));
        EXPECT_EQ(background->shimmer() == nullptr, reduced);
        const auto children = background->findChildren<QWidget*>();
        EXPECT_EQ(std::ranges::none_of(children,
                      [](QWidget* w) { return dynamic_cast<WebFrameShimmer*>(w) != nullptr; }),
            reduced);
        EXPECT_EQ(background->fill()->geometry(), background->rect());

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(background);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Loading webpage"));
        EXPECT_EQ(accessible->text(QAccessible::Value), QString()) << "no progress known";
        EXPECT_EQ(accessible->childCount(), 0) << "fill and shimmer are not announced";
        background->setProgress(0);
        EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("0%"));
        background->setProgress(0.42);
        EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("42%"));
        EXPECT_EQ(background->fill()->fraction(), 0.42);
        background->setProgress(std::nullopt);
        EXPECT_EQ(background->fill()->fraction(), 0) << "absent progress shows no fill";
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace plenix::frames
