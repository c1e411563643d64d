// The About tab's links, handed to the desktop's browser.

#include "gui/busy_cursor.h"
#include "window/maker_links.h"
#include "common/program_info.h"
#include "window/tformtarvik.h"

void TFormTarvik::OpenInBrowser(const QString& url)
{
    // The busy cursor lasts for the scope, so it shows until the desktop's OpenUrl call returns.
    const TBusyCursor busy;
    Desktop().OpenUrl(url);
}

void TFormTarvik::LabelProducentWebsiteClick()
{
    OpenInBrowser(QStringLiteral("http://%1/index_en.php").arg(QLatin1String(kMakerWebSiteHost)));
}

void TFormTarvik::LabelCheckVersionClick()
{
    // %.1f sends the version with one decimal, so a version of 2 goes out as "version=2.0".
    OpenInBrowser(QString::asprintf("http://%s/html/tarvik_version.php?lang=en&version=%.1f", kMakerShopHost, ProgramVersion));
}

void TFormTarvik::LabelAboutWebsiteClick()
{
    OpenInBrowser(QStringLiteral("http://%1/tarvik_about.html").arg(QLatin1String(kMakerStoreHost)));
}
