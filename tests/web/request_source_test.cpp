/*
 * Checks how JudgeRequestSource sorts a request into Allowed, CrossSite or ForeignHost. Each table
 * row becomes a THTTPRequest through FillRequest and is judged against fresh TSourceRules, built
 * from the row's loopback and secure flags plus an allowed-host list parsed from
 * "station.example". The two helpers that prepare those inputs, ParseAllowedHosts and
 * HostWithoutPort, are also tested on their own.
 */
#include "web/request_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/http_request.h"

namespace {

// A null pointer in Host, Origin or Site means the header is absent. LoopbackOnly defaults to true
// and Secure to false, so most rows give only five fields.
struct SourceCase {
    const char* Name;
    const char* Host; // nullptr: no header
    const char* Origin;
    const char* Site;
    TSourceVerdict Verdict;
    bool LoopbackOnly = true;
    bool Secure = false;
};

// The Has flags are set only for non-null fields, so the "empty host" row (a present but empty
// Host) differs from "no host at all". SecFetchSite has no flag and keeps its default when Site is
// null.
void FillRequest(const SourceCase& c, THTTPRequest& request)
{
    if (c.Host != nullptr) {
        request.HasHost = true;
        request.Host = c.Host;
    }
    if (c.Origin != nullptr) {
        request.HasOrigin = true;
        request.Origin = c.Origin;
    }
    if (c.Site != nullptr)
        request.SecFetchSite = c.Site;
}

// Short aliases keep each table row on one line.
constexpr auto kAllowed = TSourceVerdict::Allowed;
constexpr auto kCrossSite = TSourceVerdict::CrossSite;
constexpr auto kForeign = TSourceVerdict::ForeignHost;

const SourceCase kCases[] = {
    // What the panel's own page, typed addresses and tools send.
    {"curl", "127.0.0.1:8080", nullptr, nullptr, kAllowed},
    {"no host at all", nullptr, nullptr, nullptr, kAllowed},
    {"typed address", "127.0.0.1:8080", nullptr, "none", kAllowed},
    {"own page", "127.0.0.1:8080", nullptr, "same-origin", kAllowed},
    {"own fetch", "127.0.0.1:8080", "http://127.0.0.1:8080", "same-origin", kAllowed},
    {"own origin, no fetch metadata", "127.0.0.1:8080", "http://127.0.0.1:8080", nullptr, kAllowed},
    {"origin in capitals", "LocalHost:8080", "HTTP://localhost:8080", nullptr, kAllowed},
    {"default port in one of them", "127.0.0.1", "http://127.0.0.1:80", nullptr, kAllowed},
    {"https default port", "127.0.0.1:443", "https://127.0.0.1", nullptr, kAllowed, true, true},
    // Another site's page.
    {"cross-site image", "127.0.0.1:8080", nullptr, "cross-site", kCrossSite},
    {"cross-site with capitals", "127.0.0.1:8080", nullptr, "Cross-Site", kCrossSite},
    {"another port", "127.0.0.1:8080", "http://127.0.0.1:9000", "same-site", kCrossSite},
    {"foreign origin", "127.0.0.1:8080", "http://evil.example", nullptr, kCrossSite},
    {"origin of another port", "127.0.0.1:8080", "http://127.0.0.1:9000", nullptr, kCrossSite},
    {"null origin", "127.0.0.1:8080", "null", nullptr, kCrossSite},
    {"origin with a path", "127.0.0.1:8080", "http://127.0.0.1:8080/", nullptr, kCrossSite},
    {"https page on a plain panel", "127.0.0.1:8080", "https://127.0.0.1:8080", nullptr, kCrossSite},
    {"origin without a host", nullptr, "http://127.0.0.1:8080", nullptr, kCrossSite},
    {"unknown fetch site falls to origin", "127.0.0.1:8080", "http://a.example", "sideways", kCrossSite},
    // Names a rebound site would send to a loopback panel.
    {"localhost", "localhost", nullptr, nullptr, kAllowed},
    {"name under localhost", "cam.localhost:8080", nullptr, nullptr, kAllowed},
    {"other loopback address", "127.1.2.3:8080", nullptr, nullptr, kAllowed},
    {"IPv6 loopback", "[::1]:8080", nullptr, nullptr, kAllowed},
    {"rebound name", "evil.example:8080", nullptr, nullptr, kForeign},
    {"rebound name, same origin", "evil.example:8080", "http://evil.example:8080", "same-origin", kForeign},
    {"looks like loopback", "127.0.0.1.evil.example", nullptr, nullptr, kForeign},
    {"loopback prefix", "localhostx", nullptr, nullptr, kForeign},
    {"address out of range", "127.0.0.256", nullptr, nullptr, kForeign},
    {"another address", "10.0.0.5", nullptr, nullptr, kForeign},
    {"empty host", "", nullptr, nullptr, kForeign},
    {"allowed name", "Station.Example:8080", nullptr, nullptr, kAllowed},
    // A panel on every address is named by whatever reaches it.
    {"any name off loopback", "station.example", nullptr, nullptr, kAllowed, false},
};

// Rules and request are rebuilt for every row, so nothing carries over between cases, and the
// row's name is streamed into any failure message.
TEST(RequestSource, JudgesEachRequest)
{
    for (const SourceCase& c : kCases) {
        TSourceRules rules;
        rules.LoopbackOnly = c.LoopbackOnly;
        rules.Secure = c.Secure;
        rules.AllowedHosts = ParseAllowedHosts("station.example");
        THTTPRequest request;
        FillRequest(c, request);
        EXPECT_EQ(JudgeRequestSource(request, rules), c.Verdict) << c.Name;
    }
}

TEST(RequestSource, AllowedHostsAreTrimmedLowerCaseAndSkipEmptyItems)
{
    // Items are trimmed and lower-cased, and the empty item between the commas and after the
    // trailing comma are dropped. The order of the remaining items is kept.
    EXPECT_EQ(ParseAllowedHosts(" Cam1.Example , ,cam2.example,"), (std::vector<std::string>{"cam1.example", "cam2.example"}));
    EXPECT_TRUE(ParseAllowedHosts("").empty());
    EXPECT_TRUE(ParseAllowedHosts(" , ").empty());
}

TEST(RequestSource, HostWithoutPort)
{
    EXPECT_EQ(HostWithoutPort("127.0.0.1:8080"), "127.0.0.1");
    EXPECT_EQ(HostWithoutPort("localhost"), "localhost");
    // A bracketed IPv6 host keeps its brackets. An unclosed bracket is returned whole instead of
    // being cut at a colon.
    EXPECT_EQ(HostWithoutPort("[::1]:8080"), "[::1]");
    EXPECT_EQ(HostWithoutPort("[::1"), "[::1");
}

} // namespace
