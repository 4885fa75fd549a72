// Any bytes as a received HTML body: the pass before the viewer must not
// crash and must keep its output within the caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "message/html_prescan.h"
#include "message/html_sanitize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string html(reinterpret_cast<const char*>(data), size);
  qm::HtmlDisplayLimits limits;
  limits.max_elements = 400;  // small caps reach the fallbacks with small inputs
  limits.max_table_cells = 40;
  limits.max_parse_depth = 60;
  limits.max_parse_tags = 2000;
  auto installed = [](const std::string& family) { return family.size() % 2 == 0; };
  qm::DisplayBody body = qm::SanitizeHtmlForDisplay(html, limits, installed);
  if (body.is_html) {
    // What the pass wrote stays within the depth it allows.
    if (qm::PrescanHtml(body.text, limits.max_depth + 3, limits.max_elements + 3).past_cap) std::abort();
  }
  (void)qm::HtmlToText(html);
  return 0;
}
