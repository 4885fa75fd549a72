/*
 * Table-driven checks of the link policy. ClassifyLink sorts a clicked link into open, compose,
 * ask or refuse, and may rewrite its URL. LinkHost pulls the host out of a URL.
 * LinkTextNamesOtherHost and LinkStatusText flag visible text that names a different host than the
 * link's target. Each test runs its table through one loop, and every expectation streams the
 * input so a failing row can be told apart from the rest.
 */
#include "message/link_policy.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(LinkPolicy, OnlyWebAddressesOpenAtOnce) {
  struct Case {
    const char* link;
    LinkAction action;
    const char* url;
  } cases[] = {
      {"http://example.org/a", LinkAction::kOpen, "http://example.org/a"},
      {"  HTTPS://Example.org/a ", LinkAction::kOpen, "HTTPS://Example.org/a"},
      {"www.example.org/x", LinkAction::kOpen, "http://www.example.org/x"},
      {"MAILTO:bob@example.org", LinkAction::kCompose, "MAILTO:bob@example.org"},
      {"ssh://host.example", LinkAction::kAsk, "ssh://host.example"},
      {"smb://server/share", LinkAction::kAsk, "smb://server/share"},
      {"javascript:alert(1)", LinkAction::kAsk, "javascript:alert(1)"},
      {"data:text/html,<b>x</b>", LinkAction::kAsk, "data:text/html,<b>x</b>"},
      {"x-custom-handler:run", LinkAction::kAsk, "x-custom-handler:run"},
      {"file:///etc/passwd", LinkAction::kRefuse, ""},
      {"FILE://server/share/x.exe", LinkAction::kRefuse, ""},
      {"/etc/passwd", LinkAction::kRefuse, ""},
      {"~/bin/x", LinkAction::kRefuse, ""},
      {"../x", LinkAction::kRefuse, ""},
      // A custom browser would take these as switches.
      {"--new-window=evil", LinkAction::kRefuse, ""},
      {"-remote", LinkAction::kRefuse, ""},
      {"http:///nohost", LinkAction::kRefuse, ""},
      {"", LinkAction::kRefuse, ""},
  };
  for (const Case& c : cases) {
    LinkTarget t = ClassifyLink(c.link);
    EXPECT_EQ(t.action, c.action) << c.link;
    if (c.action != LinkAction::kRefuse) {
      EXPECT_EQ(t.url, c.url) << c.link;
      // Index 0 of an empty std::string yields its terminating null character, so this check stays
      // defined for any URL that comes back.
      EXPECT_NE(t.url[0], '-');
    }
  }
}

TEST(LinkPolicy, Hosts) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://Example.ORG/path", "example.org"},
      {"https://paypal.com@evil.example/login", "evil.example"},
      {"http://host.example:8080?q", "host.example"},
      {"http://[::1]:80/", "[::1]"},
      {"http://host.example./", "host.example"},
      {"mailto:a@b.example", ""},
  };
  // The host comes back lower-cased, without user info before '@', port, query, path or a trailing
  // dot; an IPv6 literal keeps its brackets, and a mailto link, having no host part, gives an
  // empty string.
  for (const Case& c : cases) EXPECT_EQ(LinkHost(c.url), c.host) << c.url;
}

TEST(LinkPolicy, TextNamingAnotherHostIsMarked) {
  struct Case {
    const char* text;
    const char* href;
    bool marked;
  } cases[] = {
      {"www.mybank.example", "https://evil.example/login", true},
      {"https://mybank.example/login", "https://mybank.example.evil.example/", true},
      {"https://paypal.example", "https://paypal.example@evil.example/", true},
      {"mybank.example/login", "http://mybank.example/login", false},
      {"www.mybank.example", "https://mybank.example/", false},
      {"mybank.example", "https://online.mybank.example/", false},
      {"Click here", "https://evil.example/", false},
      {"Version 2.0", "https://evil.example/", false},
      {"1.5", "https://evil.example/", false},
      {"mybank.example", "javascript:alert(1)", true},
      {"bob@example.org", "mailto:bob@example.org", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkTextNamesOtherHost(c.text, c.href), c.marked) << c.text << " -> " << c.href;
    std::string status = LinkStatusText(c.text, c.href);
    EXPECT_NE(status.find(c.href), std::string::npos);
    // rfind at position 0 is a prefix test, so the status must start with "Caution:" exactly for
    // marked rows; a subdomain of the named host, plain words and bare numbers are not marked, and
    // every status still carries the full href.
    EXPECT_EQ(status.rfind("Caution:", 0) == 0, c.marked) << status;
  }
}

}  // namespace
}  // namespace qm
