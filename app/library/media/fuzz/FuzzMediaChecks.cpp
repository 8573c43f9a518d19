/*
 * Hands each fuzzer input unchanged to the PDF encryption check and the SVG validator; their
 * answers are dropped, because the run only looks for misbehaviour inside them.
 */
#include "app/library/media/PDFEncryption.h"
#include "app/library/media/StaticSVGValidator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)plenix::library::declaresEncryption(bytes);
    (void)plenix::library::StaticSVGValidator::accepts(QByteArray(bytes.data(), qsizetype(bytes.size())));
    return 0;
}
