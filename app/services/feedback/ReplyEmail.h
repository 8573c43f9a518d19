#pragma once

#include <QString>

#include <optional>

namespace plenix::services {

// The one test of a typed reply address: the address to send (trimmed, case kept), or none.
namespace ReplyEmail {
std::optional<QString> normalized(const QString& typed);
}

} // namespace plenix::services
