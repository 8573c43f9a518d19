#include "sdk/loader/fake/QVKFakeFramework.h"

namespace qvk_fake {
namespace {

struct Slots {
#define QVK_FAKE_SLOT(index, member, export_name, result, parameters, arguments) Slot<Export::export_name> export_name;
    QVK_EXPORTS(QVK_FAKE_SLOT)
#undef QVK_FAKE_SLOT
};

Slots& slots() {
    static Slots all;
    return all;
}

std::vector<Export>& mutableCallLog() {
    static std::vector<Export> log;
    return log;
}

} // namespace

void noteCall(Export which) { mutableCallLog().push_back(which); }

const std::vector<Export>& callLog() { return mutableCallLog(); }

void* slotStorage(Export which) {
    switch (which) {
#define QVK_FAKE_CASE(index, member, export_name, result, parameters, arguments) \
    case Export::export_name: \
        return &slots().export_name;
        QVK_EXPORTS(QVK_FAKE_CASE)
#undef QVK_FAKE_CASE
    }
    return nullptr;
}

void reset() {
    slots() = Slots{};
    mutableCallLog().clear();
}

} // namespace qvk_fake

#define QVK_FAKE_DEFINE(index, member, export_name, result, parameters, arguments) \
    extern "C" QVK_FAKE_API result export_name parameters { \
        return qvk_fake::slot<qvk_fake::Export::export_name>() arguments; \
    }
QVK_EXPORTS(QVK_FAKE_DEFINE)
#undef QVK_FAKE_DEFINE

// A name outside the table, as a newer framework would carry; the loader
// must ignore it.
extern "C" QVK_FAKE_API int QVKPlenixUnlistedExport(void) { return 1; }
