#pragma once

// Real widgets for the page views the fake framework hands out, so page adapters can carry them
// like the engine's own page views.

#include "sdk/loader/fake/QVKFakeFramework.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace plenix::host::testing {

class PageViews {
public:
    PageViews() = default;
    PageViews(const PageViews&) = delete;
    PageViews& operator=(const PageViews&) = delete;
    // A view that went with its carrier is already gone.
    ~PageViews()
    {
        for (const QPointer<QWidget>& view : m_views)
            delete view.data();
    }

    // Every page the fake mints from now on gets a widget of its own, 400 by 300.
    void install()
    {
        qvk_fake::slot<qvk_fake::Export::QVKPageView>().handler = [this](QVKPage*) {
            auto* view = new QWidget;
            view->resize(400, 300);
            m_views.emplace_back(view);
            return static_cast<void*>(view);
        };
    }
    QWidget* last() const { return m_views.empty() ? nullptr : m_views.back().data(); }

private:
    std::vector<QPointer<QWidget>> m_views;
};

} // namespace plenix::host::testing
