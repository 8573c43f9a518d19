#pragma once

#include <QByteArray>

namespace plenix::testing {

// A download's body that no compression or run of equal bytes shortens, so its bytes on disk
// show the whole transfer arrived.
inline QByteArray downloadBody(qsizetype size)
{
    QByteArray made(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        made[i] = char((i * 131 + i / 4093) % 251);
    return made;
}

} // namespace plenix::testing
