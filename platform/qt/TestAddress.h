#pragma once

// The address a test run hands a network service in place of its real one. Only a plain http
// address on 127.0.0.1 without credentials is taken, so a test switch can never send the
// service's requests off the machine.

#include <QUrl>

#include <optional>
#include <string>

namespace plenix::platform {

// None when the address is missing or is no loopback http address.
[[nodiscard]] std::optional<QUrl> loopbackTestAddress(const std::optional<std::string>& address);

} // namespace plenix::platform
