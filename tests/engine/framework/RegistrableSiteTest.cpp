// Sites by the public suffix list, as the engine groups cookies and tells
// first-party requests from third-party ones.

#include "engine/framework/RegistrableSite.h"

#include <gtest/gtest.h>

namespace {

using plenix::engine::registrableSite;

TEST(RegistrableSite, AHostStandsForItsRegistrableDomain)
{
    struct Row {
        const char* host;
        const char* site;
    };
    const Row rows[] = {
        {"www.a.test", "a.test"},
        {"a.test", "a.test"},
        {".a.test", "a.test"}, // a domain cookie's leading dot
        {"WWW.A.Test", "a.test"},
        {"x.example.co.uk", "example.co.uk"},
        {"y.example.co.uk", "example.co.uk"},
        {"deep.x.example.co.uk", "example.co.uk"},
        {"a.co.uk", "a.co.uk"},
        {"example.com", "example.com"},
        // Addresses, localhost and public suffixes stand for themselves.
        {"127.0.0.1", "127.0.0.1"},
        {"10.0.0.2", "10.0.0.2"},
        {"::1", "::1"},
        {"[::1]", "[::1]"},
        {"localhost", "localhost"},
        {"co.uk", "co.uk"},
        {"com", "com"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(registrableSite(row.host), row.site) << row.host;
}

TEST(RegistrableSite, TwoHostsAreOneSiteOnlyUnderOneRegistrableDomain)
{
    struct Row {
        const char* first;
        const char* second;
        bool oneSite;
    };
    const Row rows[] = {
        {"x.example.co.uk", "y.example.co.uk", true},
        {"www.a.test", "a.test", true},
        {"a.co.uk", "b.co.uk", false}, // the old last-two-labels rule took these for one
        {"a.test", "b.test", false},
        {"127.0.0.1", "127.0.0.2", false},
        {"localhost", "a.localhost", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(registrableSite(row.first) == registrableSite(row.second), row.oneSite)
            << row.first << " / " << row.second;
}

} // namespace
