/*
 * Keeps the state behind the fake exports and defines the exports themselves. Each exported C
 * function forwards to its slot, which records the arguments, appends to the call log, counts a
 * release in the ledger where the export is one, and then runs the handler or returns the scripted
 * result. The state is shared by the whole process, so tests call reset() between runs.
 */
#include "sdk/loader/fake/QVKFakeFramework.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace qvk_fake {
namespace {

// Each member has its own type, because a slot's tuple and handler follow the signature of its
// export.
struct Slots {
#define QVK_FAKE_SLOT(index, member, export_name, result, parameters, arguments) Slot<Export::export_name> export_name;
    QVK_EXPORTS(QVK_FAKE_SLOT)
#undef QVK_FAKE_SLOT
};

// Built on first use, so an export may be called even during static initialisation.
Slots& slots()
{
    static Slots all;
    return all;
}

std::vector<Export>& mutableCallLog()
{
    static std::vector<Export> log;
    return log;
}

struct Ledger {
    std::uintptr_t next = 0x10000;
    std::vector<const void*> minted;
    std::map<const void*, std::size_t> releases;
};

Ledger& ledger()
{
    static Ledger all;
    return all;
}

} // namespace

void* mintHandle()
{
    // Aligned, never null, never a real address the test could collide with.
    Ledger& book = ledger();
    // The step comes before the use, so the first handle is 0x10100 and the next 0x10200. After
    // reset() the numbers start over, and a handle kept from before may equal a new one.
    book.next += 0x100;
    auto* handle = reinterpret_cast<void*>(book.next);
    book.minted.push_back(handle);
    return handle;
}

void noteRelease(Export, const void* handle)
{
    // A first release creates the entry at zero and then counts it, for unminted handles as well;
    // unmintedReleases() relies on that.
    ++ledger().releases[handle];
}

std::size_t releaseCount(const void* handle)
{
    // Uses find, since indexing would add an entry with count 0 and unmintedReleases() would then
    // list a handle that was merely asked about.
    const auto found = ledger().releases.find(handle);
    return found == ledger().releases.end() ? 0 : found->second;
}

std::vector<const void*> unreleasedHandles()
{
    std::vector<const void*> result;
    for (const void* handle : ledger().minted)
        if (releaseCount(handle) == 0)
            result.push_back(handle);
    return result;
}

std::vector<const void*> handlesReleasedTwice()
{
    std::vector<const void*> result;
    // The map is ordered by address, so the result is too, and a handle appears once however often
    // it was released.
    for (const auto& [handle, count] : ledger().releases)
        if (count > 1)
            result.push_back(handle);
    return result;
}

std::vector<const void*> unmintedReleases()
{
    std::vector<const void*> result;
    const auto& minted = ledger().minted;
    for (const auto& [handle, count] : ledger().releases)
        if (std::find(minted.begin(), minted.end(), handle) == minted.end())
            result.push_back(handle);
    return result;
}

void noteCall(Export which)
{
    mutableCallLog().push_back(which);
}

const std::vector<Export>& callLog()
{
    return mutableCallLog();
}

// The pointer is untyped, so the caller must cast it to the slot type of the same export, as
// slot<E>() does. A value outside the export list gives null.
void* slotStorage(Export which)
{
    switch (which) {
#define QVK_FAKE_CASE(index, member, export_name, result, parameters, arguments)                                       \
    case Export::export_name:                                                                                          \
        return &slots().export_name;
        QVK_EXPORTS(QVK_FAKE_CASE)
#undef QVK_FAKE_CASE
    }
    return nullptr;
}

void reset()
{
    // Assigns into the existing object, so references from slot<E>() stay valid, while references
    // to single recorded calls do not.
    slots() = Slots {};
    mutableCallLog().clear();
    ledger() = Ledger {};
}

} // namespace qvk_fake

// The parameters and arguments entries bring their own parentheses. The return also works for void
// exports, since C++ lets a void function return a void expression.
#define QVK_FAKE_DEFINE(index, member, export_name, result, parameters, arguments)                                     \
    extern "C" QVK_FAKE_API result export_name parameters                                                              \
    {                                                                                                                  \
        return qvk_fake::slot<qvk_fake::Export::export_name>() arguments;                                              \
    }
QVK_EXPORTS(QVK_FAKE_DEFINE)
#undef QVK_FAKE_DEFINE

// A name outside the table, as a newer framework would carry; the loader
// must ignore it.
extern "C" QVK_FAKE_API int QVKPlenixUnlistedExport(void)
{
    return 1;
}
