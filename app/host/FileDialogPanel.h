#pragma once

// A file dialog shown for a model that only needs to take it down again: cancelling rejects the
// dialog if it is still there.

#include <QFileDialog>
#include <QPointer>

namespace plenix::host {

template <typename Panel>
class FileDialogPanel final : public Panel {
public:
    explicit FileDialogPanel(QFileDialog* dialog)
        : m_dialog(dialog)
    {
    }
    void cancel() override
    {
        if (m_dialog)
            m_dialog->reject();
    }

private:
    QPointer<QFileDialog> m_dialog;
};

} // namespace plenix::host
