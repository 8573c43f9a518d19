#pragma once

#include <string_view>

namespace plenix::library {

// Whether a PDF file's trailer or one of its cross-reference stream dictionaries names an
// /Encrypt dictionary. The PDF engine opens documents whose user password is empty without
// asking, so this is how such a document is told apart. Reads untrusted bytes: never reads
// past `bytes`, whatever they hold.
[[nodiscard]] bool declaresEncryption(std::string_view bytes);

} // namespace plenix::library
