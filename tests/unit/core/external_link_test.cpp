/*
 * Checks isOpenableLink, which judges by scheme and form whether a link may be opened, against a
 * table of links and verdicts.
 */
#include "core/external_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvan {
namespace {

TEST(ExternalLinkTest, OnlyWebAndTelegramLinksAreOpened) {
    struct Case {
        std::string link;
        bool openable;
    };
    // Schemes match in either case, so HTTP passes and FILE is still refused. A web link also
    // needs a host after the slashes and a port up to 65535, which 99999 exceeds.
    const std::vector<Case> cases{
        {"https://seller.example/renew?plan=1", true},
        {"HTTP://Seller.Example", true},
        {"tg://resolve?domain=seller", true},
        {"https://t.me/seller", true},
        {"https:///no-host", false},
        {"https:no-authority", false},
        {"", false},
        {"just some words", false},
        {"/relative/path", false},
        {"https://seller.example:99999/", false},
        {"file:///etc/passwd", false},
        {"FILE:///C:/Windows/notepad.exe", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"ms-msdt:/id PCWDiagnostic", false},
        {"search-ms:query=x", false},
        {"mailto:seller@example.com", false},
        {"zelvan://add/abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOpenableLink(c.link), c.openable) << c.link;
    }
}

}  // namespace
}  // namespace zelvan
