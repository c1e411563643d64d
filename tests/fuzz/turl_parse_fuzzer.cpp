// TURL::Parse on any request target: what the fields promise whatever the
// bytes, and the query lookup agreeing with the items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "web/url.h"

namespace {

// A plain substring test; an empty `part` always counts as found.
bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Each check goes one way only. A delimiter missing from Url forces its field empty, but a
// delimiter that is present doesn't force the field to be filled, because it could sit in the
// path.
void CheckFields(const TURL& url)
{
    FUZZ_CHECK(!Contains(url.Scheme, "://"), "the scheme ends at the first \"://\"");
    FUZZ_CHECK(!Contains(url.User, ":"), "the user name ends at the first \":\"");
    FUZZ_CHECK(!Contains(url.Host, ":") && !Contains(url.Host, "/"), "the host has no port and no path");
    FUZZ_CHECK(!Contains(url.Document, "/") && !Contains(url.Document, "#") && !Contains(url.Document, "?"),
               "the document is one segment without fragment or query");
    if (!Contains(url.Url, "://"))
        FUZZ_CHECK(url.Scheme.empty(), "no scheme without \"://\"");
    if (!Contains(url.Url, "@"))
        FUZZ_CHECK(url.User.empty() && url.Password.empty(), "no user information without \"@\"");
    if (!Contains(url.Url, "?"))
        FUZZ_CHECK(url.Params.empty(), "no query items without \"?\"");
    // Taken together, these checks mean each item is a non-empty "name=value" piece taken from
    // between two "&" separators.
    for (const std::string& item : url.Params) {
        FUZZ_CHECK(!item.empty(), "no empty query item");
        FUZZ_CHECK(Contains(item, "="), "every query item has a value part");
        FUZZ_CHECK(!Contains(item, "&"), "query items are split at every \"&\"");
    }
}

// Expects CheckFields to have run first, so each item has an "=". Example: with items "a=1" and
// "A=2", the second is shadowed because names compare ignoring ASCII case, so only "a" is checked,
// and it must answer "1".
void CheckLookup(const TURL& url)
{
    for (size_t i = 0; i < url.Params.size(); ++i) {
        const std::string& item = url.Params[i];
        const size_t equals = item.find('=');
        const std::string_view name = std::string_view(item).substr(0, equals);
        // The first item of that name answers, so an earlier one may shadow this one.
        bool shadowed = false;
        for (size_t j = 0; j < i && !shadowed; ++j)
            shadowed = EqualsIgnoringAsciiCase(std::string_view(url.Params[j]).substr(0, url.Params[j].find('=')),
                                               name);
        if (!shadowed)
            FUZZ_CHECK(url.ParamValue(name) == item.substr(equals + 1), "the lookup answers with the first item");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are copied whole, NULs included; `size` may be zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    TURL url;
    url.Url = text;
    url.Parse();
    FUZZ_CHECK(url.Url == text, "Parse leaves the text as it was");
    CheckFields(url);
    CheckLookup(url);

    // A second parse starts afresh: nothing of the first is left over.
    const std::vector<std::string> params = url.Params;
    const std::string document = url.Document;
    url.Parse();
    FUZZ_CHECK(url.Params == params && url.Document == document, "parsing again gives the same result");
    return 0;
}
