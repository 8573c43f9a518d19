#pragma once

#include <string>
#include <string_view>

namespace plenix::engine {

// The site a host belongs to: its registrable domain by the public suffix
// list, so x.example.co.uk and y.example.co.uk are one site and a.co.uk and
// b.co.uk are two. An IP address, localhost and a public suffix itself stand
// for themselves. The host is taken in any case, with or without the leading
// dot of a domain cookie; the answer is in lower case.
std::string registrableSite(std::string_view host);

} // namespace plenix::engine
