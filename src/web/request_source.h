#pragma once

#include <string>
#include <string_view>
#include <vector>

struct THTTPRequest;

// Which requests the web panel takes, judged by where the browser says a
// request comes from (a page of another site must not move the camera with
// the operator's cached credentials) and whom it is for (a site whose name
// was rebound to a loopback address must not reach a panel bound there).
struct TSourceRules {
    // The server speaks TLS: an origin must then be https, port 443 by default.
    bool Secure = false;
    // The server is bound to a loopback address: only loopback host names
    // and AllowedHosts may name it.
    bool LoopbackOnly = false;
    std::vector<std::string> AllowedHosts; // lower case, without port
};

enum class TSourceVerdict {
    Allowed,
    CrossSite,   // another site's page asked for it
    ForeignHost, // addressed by a name that is not the panel's
};

[[nodiscard]] TSourceVerdict JudgeRequestSource(const THTTPRequest& request, const TSourceRules& rules);

// "Host" or an origin's authority without its port; "[::1]" stays bracketed.
[[nodiscard]] std::string_view HostWithoutPort(std::string_view authority);
// "localhost" (and names under it), 127.x.x.x and [::1].
[[nodiscard]] bool IsLoopbackHost(std::string_view host);
// The "ServerHTTPAllowedHosts" value: names separated by commas, blanks
// around them and empty items dropped, lower case.
[[nodiscard]] std::vector<std::string> ParseAllowedHosts(std::string_view list);
