/*
 * Builds an argument list for the engine and can replace the current process with a program run on
 * such a list. engineArguments adds the startup switch and merges the two fixed feature lists into
 * the caller's own through addFeatures, leaving everything from a literal "--" on as it came.
 * execArguments turns a list into the form execv takes.
 */
#include "launcher/EngineArguments.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace plenix::launcher {

namespace {

constexpr std::array<std::string_view, 1> disabled = {"FedCm"};
constexpr std::array<std::string_view, 5> enabled = {
    "ExtensionInstallSiteAccessOptions",
    "fill-on-account-select",
    "OstrelHostedResizeGutter",
    "PlenixPointerLinkStatus",
    "WebContentsDiscard",
};

std::vector<std::string_view> splitFeatures(std::string_view list)
{
    // The pieces are views into the caller's text and last only as long as it does. Empty ones are
    // dropped: "A,,B," gives A and B.
    std::vector<std::string_view> pieces;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto piece = list.substr(0, comma);
        if (!piece.empty())
            pieces.push_back(piece);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return pieces;
}

} // namespace

std::span<const std::string_view> disabledFeatures()
{
    return disabled;
}
std::span<const std::string_view> enabledFeatures()
{
    return enabled;
}

void addFeatures(std::span<const std::string_view> features, std::string_view prefix, std::vector<std::string>& args)
{
    // Searched from the back because Chromium honours the last of a repeated switch, so names
    // added to an earlier one would be lost.
    const auto last =
        std::find_if(args.rbegin(), args.rend(), [&](const std::string& a) { return a.starts_with(prefix); });
    if (last == args.rend()) {
        std::string element(prefix);
        for (std::size_t i = 0; i < features.size(); ++i) {
            if (i > 0)
                element += ',';
            element += features[i];
        }
        args.push_back(std::move(element));
        return;
    }
    std::string& element = *last;
    // The existing list is read once, before anything is appended.
    const std::string original = element.substr(prefix.size());
    // These views need the copy, since appending to element may move its buffer.
    const auto existing = splitFeatures(original);
    for (const auto feature : features) {
        if (std::find(existing.begin(), existing.end(), feature) != existing.end())
            continue;
        // A bare prefix takes no comma: adding FedCm turns an empty list into "FedCm" and "A" into
        // "A,FedCm".
        if (element != prefix)
            element += ',';
        element += feature;
    }
}

std::vector<std::string> engineArguments(const std::vector<std::string>& arguments)
{
    // The tail starts with the "--" itself, or is empty without one; added switches must go before
    // it to count.
    const auto separator = std::find(arguments.begin(), arguments.end(), "--");
    std::vector<std::string> head(arguments.begin(), separator);
    const std::vector<std::string> tail(separator, arguments.end());
    if (std::find(head.begin(), head.end(), "--no-startup-window") == head.end())
        head.emplace_back("--no-startup-window");
    addFeatures(disabledFeatures(), disabledFeaturesPrefix, head);
    addFeatures(enabledFeatures(), enabledFeaturesPrefix, head);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void execArguments(const std::string& executable, const std::vector<std::string>& arguments)
{
    // execv takes pointers to writable text, so they point into copies that must stay unchanged
    // until the call. It returns only on failure, and then so does this function.
    std::vector<std::string> copies(arguments);
    std::vector<char*> vector;
    vector.reserve(copies.size() + 1);
    for (auto& argument : copies)
        vector.push_back(argument.data());
    vector.push_back(nullptr);
    ::execv(executable.c_str(), vector.data());
}

} // namespace plenix::launcher
