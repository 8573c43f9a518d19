#include "engine/framework/ViewPixels.h"

#include "engine/framework/Engine.h"

#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace plenix::engine {

bool coversEveryPixel(const QImage& image)
{
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

ViewPixels::ViewPixels(QWebEnginePage& page)
    : m_page(page)
{
}

ViewPixels::~ViewPixels()
{
    answerWaiting(*m_paint, false);
}

void ViewPixels::answerWaiting(Paint& paint, bool painted)
{
    // Posted: an answer never runs inside the page's own teardown or the caller's frame.
    for (auto& answer : std::exchange(paint.waiting, {}))
        postToMain([answer = std::move(answer), painted] { answer(painted); });
}

void ViewPixels::documentStarted()
{
    answerWaiting(*m_paint, false);
    *m_paint = Paint {.document = m_paint->document + 1, .lastQuestion = m_paint->lastQuestion};
}

void ViewPixels::documentFinished(bool ready)
{
    if (ready)
        m_paint->readyAt = std::chrono::steady_clock::now();
    else
        m_paint->readyAt.reset();
}

bool ViewPixels::documentPainted()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_paint->painted && m_paint->readyAt && m_paint->asking == 0
        && (!m_paint->askedAt || now - *m_paint->askedAt >= askSpacing))
        ask();
    return m_paint->painted;
}

void ViewPixels::whenPainted(std::function<void(bool)> answer)
{
    if (!answer)
        return;
    // Until the document is ready a question may still reach the one before it.
    if (m_paint->painted || !m_paint->readyAt) {
        postToMain([answer = std::move(answer), painted = m_paint->painted] { answer(painted); });
        return;
    }
    m_paint->waiting.push_back(std::move(answer));
    if (m_paint->asking == 0)
        ask();
}

bool ViewPixels::showsDocument()
{
    if (documentPainted())
        return true;
    return m_paint->readyAt && std::chrono::steady_clock::now() - *m_paint->readyAt >= unpaintedGrace;
}

void ViewPixels::ask()
{
    const std::uint64_t question = ++m_paint->lastQuestion;
    m_paint->asking = question;
    m_paint->askedAt = std::chrono::steady_clock::now();
    const std::uint64_t document = m_paint->document;
    const std::weak_ptr<Paint> weak = m_paint;
    const auto settle = [weak, document, question](bool painted) {
        const auto paint = weak.lock();
        // An answer about an earlier document, or to a question given up on, tells nothing now.
        if (!paint || paint->document != document || paint->asking != question)
            return;
        paint->asking = 0;
        paint->painted = painted;
        answerWaiting(*paint, painted);
    };
    // The application's own world: the page's scripts neither see the question nor change its answer.
    m_page.runJavaScript(QStringLiteral("performance.getEntriesByType('paint').length > 0"),
        QWebEngineScript::ApplicationWorld, [settle](const QVariant& answer) { settle(answer.toBool()); });
    // A frozen or stopped page may never answer; its waiting callers still hear once.
    QTimer::singleShot(unansweredWait, &m_page, [settle] { settle(false); });
}

std::optional<QImage> ViewPixels::capture(QWebEngineView& view) const
{
    if (!m_paint->painted)
        return std::nullopt;
    // The render widget comes with the page's first navigation; before it nothing was painted.
    QWidget* content = view.focusProxy();
    if (!content)
        return std::nullopt;
    auto* quick = qobject_cast<QQuickWidget*>(content);
    if (!quick) {
        // A render widget of another kind cannot be read apart from its clear colour.
        QImage image = view.grab().toImage();
        return image.isNull() ? std::nullopt : std::optional(std::move(image));
    }
    const QColor clear = quick->quickWindow()->color();
    quick->setClearColor(Qt::transparent);
    QImage image = quick->grabFramebuffer();
    quick->setClearColor(clear);
    if (!coversEveryPixel(image))
        return std::nullopt;
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace plenix::engine
