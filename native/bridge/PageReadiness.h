#pragma once

#include <cstdint>
#include <set>

namespace plenix::native {

// How far each page's current document got: its document is available, its pixels are painted,
// and the registry heard that it is ready with pixels.
class PageReadiness {
public:
    void documentAvailable(std::uint64_t page) { m_documents.insert(page); }
    void painted(std::uint64_t page) { m_painted.insert(page); }
    void ready(std::uint64_t page) { m_ready.insert(page); }
    // A new document, a discard or the page's end: nothing of it counts any more.
    void forget(std::uint64_t page)
    {
        m_documents.erase(page);
        m_painted.erase(page);
        m_ready.erase(page);
    }

    bool hasDocument(std::uint64_t page) const { return m_documents.contains(page); }
    bool isPainted(std::uint64_t page) const { return m_painted.contains(page); }
    bool isReady(std::uint64_t page) const { return m_ready.contains(page); }
    // Whether readiness may be told: not told yet, and a document, or pixels of an embedded page.
    bool canReport(std::uint64_t page, bool embedded) const
    {
        return !isReady(page) && (hasDocument(page) || (isPainted(page) && embedded));
    }

    const std::set<std::uint64_t>& documents() const { return m_documents; }
    const std::set<std::uint64_t>& paintedPages() const { return m_painted; }
    const std::set<std::uint64_t>& readyPages() const { return m_ready; }

private:
    std::set<std::uint64_t> m_documents;
    std::set<std::uint64_t> m_painted;
    std::set<std::uint64_t> m_ready;
};

} // namespace plenix::native
