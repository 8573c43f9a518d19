#pragma once

#include <map>
#include <set>
#include <string>

namespace plenix::native {

// What a window's bridge keeps in words per frame (key "plenix:frame"): the address it loads, the
// name the app stored and the title its page published last.
class FrameTexts {
public:
    // The frame's address, or none.
    const std::string* address(const std::string& frame) const;
    // Whether the frame has an address that is not empty.
    bool hasAddress(const std::string& frame) const;
    bool addressIs(const std::string& frame, const std::string& address) const;
    std::string addressOr(const std::string& frame, const std::string& fallback) const;
    void setAddress(const std::string& frame, std::string address) { m_addresses[frame] = std::move(address); }
    void forgetAddress(const std::string& frame) { m_addresses.erase(frame); }

    void setTitle(const std::string& frame, std::string title) { m_titles[frame] = std::move(title); }
    // An empty name forgets the stored one.
    void setName(const std::string& frame, std::string name);
    // A saved frame's name as it was stored, even an empty one.
    void restoreName(const std::string& frame, std::string name) { m_names[frame] = std::move(name); }
    // The name the app shows for the frame.
    std::string displayName(const std::string& frame, bool webpage) const;

    void forget(const std::string& frame);
    // Adds the frames with any text whose key starts with `prefix`.
    void framesStartingWith(const std::string& prefix, std::set<std::string>& frames) const;

    const std::map<std::string, std::string>& addresses() const { return m_addresses; }
    const std::map<std::string, std::string>& titles() const { return m_titles; }
    const std::map<std::string, std::string>& names() const { return m_names; }

private:
    std::map<std::string, std::string> m_addresses;
    std::map<std::string, std::string> m_titles;
    std::map<std::string, std::string> m_names;
};

} // namespace plenix::native
