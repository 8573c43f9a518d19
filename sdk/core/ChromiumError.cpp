/*
 * Turns an error value into text by visiting its variant with one overload for each case; a case
 * added to the variant does not compile until it gets an overload here.
 */
#include "sdk/core/ChromiumError.h"

namespace plenix::sdk {

std::string ChromiumError::description() const
{
    struct Describe {
        std::string operator()(const Unavailable& error) const { return "Chromium is unavailable: " + error.text; }
        std::string operator()(const OperationFailed& error) const { return error.text; }
        std::string operator()(const NotReady&) const { return "Chromium has not finished starting."; }
        std::string operator()(const Closed&) const { return "This Chromium page is closed."; }
    };
    return std::visit(Describe {}, m_value);
}

} // namespace plenix::sdk
