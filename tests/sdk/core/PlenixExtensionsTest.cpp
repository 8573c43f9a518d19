/*
 * Drives the page's extra calls against a fake framework whose slots record the arguments and
 * return a preset result. A test sets a slot's `result`, calls the page, then compares the
 * recorded tuple with what should have been passed. Where the framework answers later, the test
 * takes the context pointer and reply function out of the recorded call and invokes them itself.
 * Whether the page is open, closing or closed decides if a call goes out at all.
 */
#include "ClientFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace plenix::sdk::testing {
namespace {

class SdkPlenixExtensions : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        page = makePage(*context);
    }

    // Counts calls across all slots, so one comparison shows that no framework function was
    // reached.
    std::size_t calls() const { return qvk_fake::callLog().size(); }

    // Kept so that a test can open a second page in the same context.
    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
};

using Pinch = qvk_fake::Slot<Export::QVKPlenixPagePinch>;

TEST_F(SdkPlenixExtensions, BeginAndEndPassTheirPhaseWithFactorOneAndNoReply)
{
    auto& pinch = qvk_fake::slot<Export::QVKPlenixPagePinch>();
    // The begin call hands this value back to its caller. The end call gets it too but returns
    // nothing.
    pinch.result = 1.5;
    EXPECT_EQ(page->beginPlenixPinch({12, 34}), 1.5);
    page->endPlenixPinch({5, 6}); // the framework's value is dropped
    ASSERT_EQ(pinch.calls.size(), 2u);
    // The tuple follows the C argument order: page, phase, factor, x, y, reply context, reply
    // function. The last two are null because begin and end expect no later answer.
    const Pinch::Call begin {page->handle(), QVKPlenixPinchPhaseBegin, 1.0, 12.0, 34.0, nullptr, nullptr};
    const Pinch::Call end {page->handle(), QVKPlenixPinchPhaseEnd, 1.0, 5.0, 6.0, nullptr, nullptr};
    EXPECT_EQ(pinch.calls[0], begin);
    EXPECT_EQ(pinch.calls[1], end);
}

TEST_F(SdkPlenixExtensions, AnUpdateTheFrameworkDoesNotKeepSettlesAtZeroAtOnceAndOnlyOnce)
{
    // Zero from the framework means it will not use the reply. Negative zero compares equal to
    // zero, so it has to count as a refusal as well.
    for (const double refused : {0.0, -0.0}) {
        qvk_fake::slot<Export::QVKPlenixPagePinch>().result = refused;
        std::vector<double> settled;
        page->updatePlenixPinch(1.1, {1, 2}, [&](double value) { settled.push_back(value); });
        // Tested before the queue runs, so the callback must already have been called inside
        // `updatePlenixPinch`.
        EXPECT_EQ(settled, std::vector<double> {0.0});
        // Nothing of the dropped reply is left to call back through.
        mainQueue.runUntilIdle();
        EXPECT_EQ(settled, std::vector<double> {0.0});
    }
}

TEST_F(SdkPlenixExtensions, AKeptUpdateSettlesOnlyFromTheFrameworksCallbackWithItsValue)
{
    // NaN is not equal to zero, so it means "kept" just like 1.25. A test for "greater than zero"
    // would wrongly settle the NaN case at once.
    for (const double kept : {1.25, std::numeric_limits<double>::quiet_NaN()}) {
        auto& pinch = qvk_fake::slot<Export::QVKPlenixPagePinch>();
        pinch.result = kept;
        std::vector<double> settled;
        page->updatePlenixPinch(1.1, {1, 2}, [&](double value) { settled.push_back(value); });
        EXPECT_TRUE(settled.empty()) << "the framework keeps a reply for " << kept;
        const auto& call = pinch.calls.back();
        EXPECT_EQ(std::get<1>(call), QVKPlenixPinchPhaseUpdate);
        EXPECT_EQ(std::get<2>(call), 1.1);
        ASSERT_NE(std::get<5>(call), nullptr);
        ASSERT_NE(std::get<6>(call), nullptr);
        // Plays the framework's part and answers with 1.375. The callback must receive that value,
        // not the 1.25 or NaN that the call returned earlier.
        std::get<6>(call)(std::get<5>(call), 1.375);
        EXPECT_EQ(settled, std::vector<double> {1.375});
    }
}

TEST_F(SdkPlenixExtensions, AClosingOrClosedPageGetsTheNeutralAnswersWithoutACall)
{
    // All three presets differ from the neutral answers, so a result taken from the framework
    // would be noticed.
    qvk_fake::slot<Export::QVKPlenixPagePinch>().result = 2.0;
    qvk_fake::slot<Export::QVKPlenixPageSetFrozen>().result = 1;
    qvk_fake::slot<Export::QVKPlenixPageInspect>().result = QVKPlenixPageStatus {1, 1, 1, 1, 1, 1};
    page->close();
    // The first round runs after `close()`, the second after the close report sent at the end of
    // the first. Both states must give the same answers.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "closing" : "closed");
        const std::size_t before = calls();
        EXPECT_EQ(page->beginPlenixPinch({1, 1}), 0.0);
        int settledCount = 0;
        page->updatePlenixPinch(2, {1, 1}, [&](double value) {
            EXPECT_EQ(value, 0.0);
            ++settledCount;
        });
        // Callers can rely on one callback even when the page cannot do anything, and they get it
        // before the call returns.
        EXPECT_EQ(settledCount, 1) << "settled before the call returns, exactly once";
        page->endPlenixPinch({1, 1});
        page->watchPlenixLinks(true);
        page->cancelPendingLink(4);
        page->setPlenixProtected(true);
        EXPECT_FALSE(page->setPlenixFrozen(true));
        const QVKPlenixPageStatus status = page->plenixStatus();
        // Compares all six status bytes at once; each preset 1 would show up as a difference.
        EXPECT_EQ(std::memcmp(&status, "\0\0\0\0\0\0", 6), 0);
        std::optional<ChromiumPage::Point> scroll;
        page->readPlenixScroll([&](ChromiumPage::Point point) { scroll = point; });
        EXPECT_EQ(scroll, (ChromiumPage::Point {0, 0}));
        bool previewed = false;
        page->copyPlenixPreview([&](std::optional<ChromiumPage::Bytes> bytes) {
            previewed = true;
            EXPECT_FALSE(bytes);
        });
        EXPECT_TRUE(previewed);
        page->restorePlenixScroll({0, 400});
        EXPECT_EQ(calls(), before);
        frameworkClosed(page);
    }
}

TEST_F(SdkPlenixExtensions, LinkLoadsRefuseOnlyClosedPagesAndPassTheSourceFirst)
{
    auto source = makePage(*context);
    auto& load = qvk_fake::slot<Export::QVKPlenixLoadLink>();
    auto& dragged = qvk_fake::slot<Export::QVKPlenixLoadDraggedLink>();
    load.result = 1;
    dragged.result = 2; // only 1 counts
    // The page that provides the link may be closing, since its handle is still passed on. Refusal
    // starts when it is closed.
    source->close();    // closing, not closed: still passed on
    EXPECT_TRUE(page->loadPlenixLink(*source));
    // Returns false because the framework answered 2, not because the call was held back. The
    // recorded call below confirms that it went out.
    EXPECT_FALSE(page->loadPlenixDraggedLink(*source, 77));
    ASSERT_EQ(load.calls.size(), 1u);
    // Both handles have the same type, so swapping source and target would still compile. This
    // comparison guards the order.
    EXPECT_EQ(load.calls[0], std::make_tuple(source->handle(), page->handle()));
    EXPECT_EQ(dragged.calls.at(0), std::make_tuple(source->handle(), page->handle(), std::uint64_t {77}));

    frameworkClosed(source);
    EXPECT_FALSE(page->loadPlenixLink(*source));
    EXPECT_FALSE(page->loadPlenixDraggedLink(*source, 1));
    // The counts remain at 1, so the refusals for the closed source were decided without asking
    // the framework.
    EXPECT_EQ(load.calls.size(), 1u);
    EXPECT_EQ(dragged.calls.size(), 1u);
}

TEST_F(SdkPlenixExtensions, StatusFrozenLinksAndScrollOnALivePage)
{
    qvk_fake::slot<Export::QVKPlenixPageInspect>().result = QVKPlenixPageStatus {1, 0, 0, 0, 1, 0};
    const QVKPlenixPageStatus status = page->plenixStatus();
    EXPECT_EQ(std::memcmp(&status, "\1\0\0\0\1\0", 6), 0);

    auto& frozen = qvk_fake::slot<Export::QVKPlenixPageSetFrozen>();
    // The argument is true for 2 and 1 and false for 0, while the return value is true for 1
    // alone. An answer of 2 therefore gives false although freezing was requested.
    for (const std::uint8_t answer : {2, 0, 1}) {
        frozen.result = answer;
        EXPECT_EQ(page->setPlenixFrozen(answer != 0), answer == 1);
    }
    // Index 1 is the second pass of the loop, the one that asked for `false`.
    EXPECT_EQ(std::get<1>(frozen.calls.at(1)), 0);

    // Link number 0 stands for no link and is filtered out, while 9 is passed on.
    page->cancelPendingLink(0);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPlenixCancelPendingLink>(), 0u);
    page->cancelPendingLink(9);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPlenixCancelPendingLink>().calls.at(0)), 9u);
    page->watchPlenixLinks(false);
    page->setPlenixProtected(true);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPlenixWatchLinks>().calls.at(0)), 0);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPlenixPageSetProtected>().calls.at(0)), 1);

    page->restorePlenixScroll({0, 400});
    const auto& restore = qvk_fake::slot<Export::QVKPlenixPageRestoreScroll>().calls.at(0);
    EXPECT_EQ(restore, std::make_tuple(page->handle(), 0.0, 400.0));
    std::vector<ChromiumPage::Point> read;
    page->readPlenixScroll([&](ChromiumPage::Point point) { read.push_back(point); });
    // The position arrives through the framework's reply, so nothing may be delivered until the
    // test makes that call.
    EXPECT_TRUE(read.empty());
    const auto& scroll = qvk_fake::slot<Export::QVKPlenixPageReadScroll>().calls.at(0);
    std::get<2>(scroll)(std::get<1>(scroll), 0, 400);
    EXPECT_EQ(read, (std::vector<ChromiumPage::Point> {{0, 400}}));
}

TEST_F(SdkPlenixExtensions, PreviewsDeliverCopiedBytesAndDropErrors)
{
    struct Row {
        const char* name;
        const std::uint8_t* bytes;
        std::ptrdiff_t length;
        const char* error;
        std::optional<ChromiumPage::Bytes> expected;
    };
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
    // Bytes are delivered when there is no error, the pointer is set and the length is positive.
    // An error wins even over usable bytes, and the other rows each break one of the remaining
    // conditions.
    const Row rows[] = {
        {"bytes", png, 4, nullptr, ChromiumPage::Bytes(png, png + 4)},
        {"error with bytes", png, 4, "failed", std::nullopt},
        {"empty", png, 0, nullptr, std::nullopt},
        {"negative", png, -1, nullptr, std::nullopt},
        {"null bytes", nullptr, 4, nullptr, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::optional<ChromiumPage::Bytes>> got;
        page->copyPlenixPreview([&](std::optional<ChromiumPage::Bytes> bytes) { got.push_back(std::move(bytes)); });
        EXPECT_TRUE(got.empty());
        // Calls pile up over the rows, so the last entry is the one this row made.
        const auto& call = qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.back();
        std::get<2>(call)(std::get<1>(call), row.bytes, row.length, row.error);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], row.expected);
    }
    // A null context changes nothing.
    const auto& call = qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.back();
    // The context is what leads back to the waiting callback. Without it the reply has nobody to
    // call and must simply return.
    std::get<2>(call)(nullptr, png, 4, nullptr);
}

} // namespace
} // namespace plenix::sdk::testing
