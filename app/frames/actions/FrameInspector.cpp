/*
 * Fills a form from a frame's current values and sends edits back through the window's model. The
 * model is held weakly and the frame strongly, so each edit first locks the model. Renaming and
 * resizing also require that the frame is still current, and otherwise do nothing. The fields stay
 * empty until the form is first shown.
 */
#include "app/frames/actions/FrameInspector.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <cmath>
#include <limits>

namespace plenix::frames {

FrameInspector::FrameInspector(window::BrowserModel& model, std::shared_ptr<window::FramePresentation> frame,
    QWidget* parent)
    : QWidget(parent)
    , m_model(model.weak_from_this())
    , m_frame(std::move(frame))
    , m_headline(new QLabel(this))
    , m_name(new QLineEdit(this))
    , m_width(new QLineEdit(this))
    , m_height(new QLineEdit(this))
    , m_resize(new QPushButton(QStringLiteral("Resize"), this))
{
    setObjectName(QStringLiteral("frame.inspector"));
    auto* form = new QFormLayout(this);
    m_headline->setText(QStringLiteral("Frame %1").arg(static_cast<qulonglong>(m_frame->id().frame)));
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    form->addRow(m_headline);
    m_name->setObjectName(QStringLiteral("Frame name"));
    m_width->setObjectName(QStringLiteral("Frame width"));
    m_height->setObjectName(QStringLiteral("Frame height"));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Width"), m_width);
    form->addRow(QStringLiteral("Height"), m_height);
    form->addRow(m_resize);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { rename(); });
    connect(m_resize, &QPushButton::clicked, this, [this] { resize(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { focusChanged(); });
}

FrameInspector::~FrameInspector() = default;

// Surrounding blanks are dropped, so " 640 " gives 640, while an empty field or "64x" gives NaN.
// The NaN is passed on to resizeFrame as it is.
double FrameInspector::parsedSize(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

void FrameInspector::readSize()
{
    // Truncation goes towards zero, so a width of 640.9 shows as 640.
    m_width->setText(QString::number(static_cast<long long>(std::trunc(m_frame->width.peek()))));
    m_height->setText(QString::number(static_cast<long long>(std::trunc(m_frame->height.peek()))));
}

void FrameInspector::rename()
{
    const auto model = m_model.lock();
    if (model && model->isCurrent(*m_frame))
        model->renameFrame(m_name->text().toStdString(), m_frame->id());
}

void FrameInspector::resize()
{
    const auto model = m_model.lock();
    if (!model || !model->isCurrent(*m_frame))
        return;
    model->resizeFrame(parsedSize(m_width->text()), parsedSize(m_height->text()), m_frame->id());
    // A picture keeps its proportions: the fields show the size the frame really took.
    if (m_frame->imageSource())
        readSize();
}

void FrameInspector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored. Filling the fields then would overwrite text still being typed.
    if (event->spontaneous())
        return;
    m_name->setText(QString::fromStdString(m_frame->name.peek()));
    readSize();
}

void FrameInspector::focusChanged()
{
    const bool editing = m_name->hasFocus() || m_width->hasFocus() || m_height->hasFocus();
    // The signal fires for focus changes anywhere in the application. Moving from the name to the
    // width leaves the flag true, so the model is told once per entry into the form.
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (!editing)
        return;
    if (const auto model = m_model.lock())
        model->explicitTarget(*m_frame);
}

} // namespace plenix::frames
