/*
 * Reads Linux's /proc text files to answer two questions: how short of memory the machine is, and
 * how much private memory a process and its descendants hold. The parse functions work on text
 * alone, while readText and listChildren touch the file system. For pressure, readRawPressure
 * tries the PSI file and falls back to meminfo. For a process tree, sampleProcessTree feeds each
 * status file to parseProcessFootprint and takes the next processes from listChildren. A figure
 * that can't be had is an empty optional, or a sample marked incomplete, rather than an exception
 * or a made-up number.
 */
#include "native/bridge/ProcMemory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

namespace plenix::native {

namespace {

// /proc files report no size, so they are read until their end; none is near this long.
constexpr std::size_t readLimit = 1 << 20;

// An empty file gives an empty string. None means the file did not open, grew past the limit or
// failed while being read.
std::optional<std::string> readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    // The last, partly filled read already counts as failed, so gcount is what saves its bytes.
    // The read after it delivers nothing and ends the loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > readLimit)
            return std::nullopt;
    }
    if (file.bad())
        return std::nullopt;
    return text;
}

// Calls `line` for each line of `text`, without its line feed.
template <typename Function>
void forEachLine(std::string_view text, Function line)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a line feed `end` is npos and substr takes all that is left, so an unterminated
        // last line still counts. "a\nb" and "a\nb\n" both give "a" and "b", with no empty line at
        // the end.
        line(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// The result points into the caller's characters, so it is valid only as long as they are.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The number must fill the text: from_chars skips no leading blanks and stops at the first foreign
// character, so " 12", "12kB" and "" all give none. A value too large for the type gives none as
// well.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The avg10 figure of one PSI line ("some avg10=1.23 avg60=… total=…").
std::optional<double> psiAverage(std::string_view fields)
{
    constexpr std::string_view key = "avg10=";
    const std::size_t at = fields.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = fields.substr(at + key.size());
    // Cuts at the next blank: "1.23 avg60=0.50" becomes "1.23". With no blank, find returns npos
    // and the rest is kept.
    value = value.substr(0, value.find(' '));
    const auto number = wholeNumber<double>(value);
    // from_chars also accepts "inf" and "nan", which would upset the threshold comparisons later.
    if (!number || !std::isfinite(*number) || *number < 0)
        return std::nullopt;
    return number;
}

// "MemTotal:   16318412 kB" → bytes.
std::optional<std::uint64_t> kilobytes(std::string_view value)
{
    value = trimmed(value);
    if (value.ends_with("kB"))
        value = trimmed(value.substr(0, value.size() - 2));
    const auto number = wholeNumber<std::uint64_t>(value);
    // Checked before multiplying, since unsigned overflow would wrap to a small number unnoticed.
    // 16318412 kB passes and becomes 16710053888 bytes.
    if (!number || *number > UINT64_MAX / 1024)
        return std::nullopt;
    return *number * 1024;
}

} // namespace

std::optional<PsiMemory> parsePsiMemory(std::string_view text)
{
    std::optional<double> some;
    std::optional<double> full;
    forEachLine(text, [&](std::string_view line) {
        if (line.starts_with("some "))
            some = psiAverage(line.substr(5));
        else if (line.starts_with("full "))
            full = psiAverage(line.substr(5));
    });
    // The "some" line is required, while a missing or malformed "full" line counts as 0. Such a
    // reading can reach a warning but not critical, which depends on the full average alone.
    if (!some)
        return std::nullopt;
    return PsiMemory {.someAvg10 = *some, .fullAvg10 = full.value_or(0)};
}

std::uint32_t rawLevelFromPsi(const PsiMemory& psi)
{
    // Critical is tested first because a reading may meet both limits. With some 35 and full 4 the
    // result is warning; with full 20 it is critical whatever some is, as both limits are
    // inclusive.
    if (psi.fullAvg10 >= psiCriticalFullAvg10)
        return rawPressureCritical;
    if (psi.someAvg10 >= psiWarningSomeAvg10)
        return rawPressureWarning;
    return rawPressureNormal;
}

std::optional<MeminfoReading> parseMeminfo(std::string_view text)
{
    std::optional<std::uint64_t> total, available, free, buffers, cached;
    forEachLine(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        // Names are compared whole, so a "SwapCached" line is not taken for "Cached". A repeated
        // name overwrites the earlier value.
        if (name == "MemTotal")
            total = kilobytes(value);
        else if (name == "MemAvailable")
            available = kilobytes(value);
        else if (name == "MemFree")
            free = kilobytes(value);
        else if (name == "Buffers")
            buffers = kilobytes(value);
        else if (name == "Cached")
            cached = kilobytes(value);
    });
    if (!total || *total == 0)
        return std::nullopt;
    // Kernels before MemAvailable: what is free plus the caches it could drop.
    if (!available) {
        // MemFree is the one figure the estimate can't do without; missing Buffers or Cached lines
        // add 0.
        if (!free)
            return std::nullopt;
        available = *free + buffers.value_or(0) + cached.value_or(0);
    }
    // The cap keeps the available share at 1 or below, even when the estimate exceeds the total.
    return MeminfoReading {.totalBytes = *total, .availableBytes = std::min(*available, *total)};
}

std::uint32_t rawLevelFromMeminfo(const MeminfoReading& meminfo)
{
    // The total must not be zero, which parseMeminfo ensures. 1 GB available of 16 GB is 0.0625, a
    // warning; a share of exactly 0.15 is still normal because the comparisons are strict.
    const double share = static_cast<double>(meminfo.availableBytes) / static_cast<double>(meminfo.totalBytes);
    if (share < meminfoCriticalAvailable)
        return rawPressureCritical;
    if (share < meminfoWarningAvailable)
        return rawPressureWarning;
    return rawPressureNormal;
}

std::optional<std::uint32_t> readRawPressure(const std::filesystem::path& procRoot)
{
    // A PSI file that is readable but lacks a usable "some" line also falls through to meminfo.
    if (const auto text = readText(procRoot / "pressure" / "memory")) {
        if (const auto psi = parsePsiMemory(*text))
            return rawLevelFromPsi(*psi);
    }
    if (const auto text = readText(procRoot / "meminfo")) {
        if (const auto meminfo = parseMeminfo(*text))
            return rawLevelFromMeminfo(*meminfo);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parseProcessFootprint(std::string_view status)
{
    std::optional<std::uint64_t> anonymous, swapped;
    bool zombie = false;
    bool sawState = false;
    forEachLine(status, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (name == "State") {
            sawState = true;
            const std::string_view state = trimmed(value);
            zombie = !state.empty() && (state.front() == 'Z' || state.front() == 'X');
        } else if (name == "RssAnon") {
            anonymous = kilobytes(value);
        } else if (name == "VmSwap") {
            swapped = kilobytes(value);
        }
    });
    // The State line serves as proof that this is a status file at all; text without one gives
    // none, not zero.
    if (!sawState)
        return std::nullopt;
    // An exited process not yet reaped holds no memory of its own.
    if (zombie)
        return 0;
    if (!anonymous)
        return std::nullopt;
    // A missing VmSwap line adds nothing, whereas a live process without RssAnon has already given
    // none.
    return *anonymous + swapped.value_or(0);
}

namespace {

struct ChildListing {
    std::vector<pid_t> children;
    bool ok = true;
};

// A process's children are listed per thread; each thread's list names the children it started.
ChildListing listChildren(const std::filesystem::path& procRoot, pid_t pid)
{
    ChildListing listing;
    std::error_code error;
    std::filesystem::directory_iterator tasks(procRoot / std::to_string(pid) / "task", error);
    if (error) {
        listing.ok = false;
        return listing;
    }
    for (const auto& task : tasks) {
        const auto text = readText(task.path() / "children");
        if (!text) {
            // A thread that ended during the walk took its children file with it.
            std::error_code gone;
            // Only a thread that still exists makes the listing incomplete; one that has ended is
            // passed over.
            if (std::filesystem::exists(task.path(), gone))
                listing.ok = false;
            continue;
        }
        std::string_view rest = *text;
        // Trimming on each round removes the separator left in front of the next number, so "12 34
        // " gives 12, then 34, then ends.
        while (!(rest = trimmed(rest)).empty()) {
            const std::size_t end = std::min(rest.find(' '), rest.size());
            const auto child = wholeNumber<pid_t>(rest.substr(0, end));
            rest.remove_prefix(end);
            if (!child) {
                listing.ok = false;
                break;
            }
            // This leaves only the current thread's list. The check after the walk marks the
            // listing incomplete, even when it holds exactly the limit.
            if (listing.children.size() == processTreeLimit)
                break;
            listing.children.push_back(*child);
        }
    }
    // A listing as long as its buffer may have lost children past its end.
    if (listing.children.size() >= processTreeLimit)
        listing.ok = false;
    return listing;
}

} // namespace

ProcessTreeSample sampleProcessTree(const std::filesystem::path& procRoot, pid_t root)
{
    ProcessTreeSample sample;
    sample.pids.push_back(root);
    // The list grows while it is walked, which visits the tree level by level without recursion.
    // An index is used because push_back may move the elements and would invalidate iterators.
    for (std::size_t index = 0; index < sample.pids.size(); ++index) {
        const pid_t pid = sample.pids[index];
        const auto status = readText(procRoot / std::to_string(pid) / "status");
        const auto footprint = status ? parseProcessFootprint(*status) : std::nullopt;
        if (footprint)
            sample.bytes += *footprint;
        else
            sample.complete = false;

        // Children are looked up even when the parent's footprint was unreadable, so one failure
        // does not hide a whole subtree.
        const ChildListing listing = listChildren(procRoot, pid);
        if (!listing.ok)
            sample.complete = false;
        for (const pid_t child : listing.children) {
            // Skipping known numbers keeps a process from being counted twice and keeps the walk
            // from circling if a process number is reused meanwhile.
            if (child <= 0 || std::find(sample.pids.begin(), sample.pids.end(), child) != sample.pids.end())
                continue;
            if (sample.pids.size() == processTreeLimit) {
                sample.complete = false; // the rest of this listing is skipped
                break;
            }
            sample.pids.push_back(child);
        }
    }
    return sample;
}

} // namespace plenix::native
