// Members whose engine work comes later: capture rules, install
// answers, extensions, website data, cookies and
// passwords. Each answers the plain failure its caller handles.

#include "engine/framework/Engine.h"

namespace plenix::engine {

namespace {

// Every function below that takes a reply ends here. The failure has the same shape as
// replyError's: null in the text place and the message in the error place, so a client tells the
// two apart by which pointer is null. The other arguments are left unnamed and unread, so null
// ones make no difference.
void replyUnsupported(void* user_data, QVKTextReply reply)
{
    // The reply runs from the event loop after the call has returned, so the client's callback is
    // not entered from inside its own call. The lambda copies the two pointers, not what user_data
    // points to, which must therefore live until the reply.
    if (reply)
        postToMain([=] { reply(user_data, nullptr, unsupportedText); });
}

} // namespace

void capture_rules_changed(QVKContext*, const char*, uint32_t, uint32_t) {}

// Install requests are never handed out yet, so no answer can be taken.
uint8_t extension_install_resolve(QVKRequest*, uint8_t) { return 0; }

void extension_list(QVKContext*, void* user_data, QVKTextReply reply) { replyUnsupported(user_data, reply); }
// The observer is neither kept nor called, so a client must not wait for a first report from it.
void extension_observe(QVKContext*, void*, QVKExtensionObserver) {}
void extension_install_unpacked(QVKContext*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
// Enabling and disabling fail alike, so the client's own switch should stay as it was.
void extension_set_enabled(QVKContext*, const char*, uint8_t, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void extension_remove(QVKContext*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void extension_set_site_access(QVKContext*, const char*, const char*, uint8_t, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void extension_perform_action(QVKContext*, QVKPage*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}

void website_data_clear_cache(QVKContext*, void* user_data, QVKTextReply reply) { replyUnsupported(user_data, reply); }
void website_data_list_sites(QVKContext*, void* user_data, QVKTextReply reply) { replyUnsupported(user_data, reply); }
void website_data_remove_site(QVKContext*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void website_data_remove(QVKContext*, const QVKWebsiteDataRemovalV1*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void cookies_export(QVKContext*, const char*, void* user_data, QVKTextReply reply) { replyUnsupported(user_data, reply); }
void cookies_replace(QVKContext*, const char*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void plenix_list_cookie_sites(QVKContext*, void* user_data, QVKTextReply reply) { replyUnsupported(user_data, reply); }
void plenix_remove_site_cookies(QVKContext*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
// The text is not read, so nothing of it is copied or kept before the failure goes out.
void plenix_import_passwords(QVKContext*, const char*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}

// Of the two untyped pointers only the second goes back with the reply; swapping them would still
// compile.
void plenix_extension_action(QVKContext*, QVKPage*, const char*, void*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}
void plenix_dismiss_extension_popup(QVKPage*) {}
void plenix_extension_options(QVKContext*, QVKPage*, const char*, void*, void* user_data, QVKTextReply reply)
{
    replyUnsupported(user_data, reply);
}

} // namespace plenix::engine
