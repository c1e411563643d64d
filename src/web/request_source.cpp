/*
 * Decides whether the web panel takes a request, going by the Host header and the browser's
 * Sec-Fetch-Site and Origin headers. JudgeRequestSource checks the host first, and only for a
 * server bound to loopback, then whether another site caused the request. Comparisons use lower
 * case for ASCII letters only and drop the scheme's default port. The exported helpers also turn
 * the allowed host setting into the list the rules hold.
 */
#include "web/request_source.h"

#include <algorithm>
#include <cctype>

#include "web/http_request.h"

namespace {

// Only A to Z change, so other bytes are compared exactly as sent.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Only spaces and tabs are removed.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Four decimal parts of at most three digits, each up to 255.
bool IsIPv4Literal(std::string_view text, int& firstPart)
{
    int parts = 0;
    while (parts < 4) {
        size_t digits = 0;
        int value = 0;
        while (digits < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[digits])) != 0)
            value = value * 10 + (text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        if (parts == 0)
            firstPart = value;
        text.remove_prefix(digits);
        ++parts;
        if (parts < 4) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
    }
    // Anything after the fourth part, a port for one, makes the text no literal.
    return text.empty();
}

// The authority with the scheme's default port left out, lower case. An
// IPv6 literal ends in "]", so a default port is never part of one.
std::string Normalised(std::string_view authority, bool secure)
{
    // For plain HTTP, "Panel:80" becomes "panel", while "panel:8080" keeps its port.
    std::string text = LowerAscii(authority);
    const std::string_view defaultPort = secure ? ":443" : ":80";
    if (text.ends_with(defaultPort))
        text.resize(text.size() - defaultPort.size());
    return text;
}

// An "Origin" names the panel itself: its scheme, host and port.
bool OriginMatchesHost(const THTTPRequest& request, const TSourceRules& rules)
{
    const std::string_view scheme = rules.Secure ? "https://" : "http://";
    const std::string origin = LowerAscii(request.Origin);
    // Without a Host header no origin can match, and an origin of another scheme, "null" among
    // them, never does.
    if (!request.HasHost || !origin.starts_with(scheme))
        return false;
    const std::string_view authority = std::string_view(origin).substr(scheme.size());
    if (authority.empty() || authority.find('/') != std::string_view::npos)
        return false;
    return Normalised(authority, rules.Secure) == Normalised(request.Host, rules.Secure);
}

bool IsCrossSite(const THTTPRequest& request, const TSourceRules& rules)
{
    const std::string site = LowerAscii(request.SecFetchSite);
    // Another port or a sibling name is "same-site" but another origin all
    // the same, which the Origin rule below would refuse too.
    if (site == "cross-site" || site == "same-site")
        return true;
    if (site == "same-origin" || site == "none")
        return false;
    // With neither a known value nor an Origin, as from a command-line tool, the request counts as
    // same-site.
    return request.HasOrigin && !OriginMatchesHost(request, rules);
}

bool IsForeignHost(const THTTPRequest& request, const TSourceRules& rules)
{
    // A tool that names no host cannot have been sent by a rebound name.
    if (!rules.LoopbackOnly || !request.HasHost)
        return false;
    // Host "Evil.example:8080" is checked as "evil.example", and it is refused unless it is
    // listed.
    const std::string host(HostWithoutPort(LowerAscii(request.Host)));
    if (IsLoopbackHost(host))
        return false;
    return std::find(rules.AllowedHosts.begin(), rules.AllowedHosts.end(), host) == rules.AllowedHosts.end();
}

} // namespace

std::string_view HostWithoutPort(std::string_view authority)
{
    // "[::1]:8080" gives "[::1]"; without a closing bracket the text is returned whole.
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool IsLoopbackHost(std::string_view host)
{
    const std::string lower = LowerAscii(host);
    // Names under "localhost", such as "a.localhost", count as loopback too.
    if (lower == "localhost" || lower.ends_with(".localhost") || lower == "[::1]")
        return true;
    int firstPart = -1;
    return IsIPv4Literal(lower, firstPart) && firstPart == 127;
}

std::vector<std::string> ParseAllowedHosts(std::string_view list)
{
    std::vector<std::string> hosts;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // For example, "Panel.LAN, ,cam.lan," yields "panel.lan" and "cam.lan".
        const std::string_view item = Trim(list.substr(0, comma));
        if (!item.empty())
            hosts.push_back(LowerAscii(item));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return hosts;
}

TSourceVerdict JudgeRequestSource(const THTTPRequest& request, const TSourceRules& rules)
{
    // The host is judged before the request's source.
    if (IsForeignHost(request, rules))
        return TSourceVerdict::ForeignHost;
    if (IsCrossSite(request, rules))
        return TSourceVerdict::CrossSite;
    return TSourceVerdict::Allowed;
}
