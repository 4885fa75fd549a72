#pragma once
// Text of HTML built the way a browser shows it: runs of white space as one
// blank, blocks on lines of their own, a paragraph followed by an empty line.
#include <string>
#include <string_view>

namespace qm {

class HtmlTextBuilder {
 public:
  void AddText(std::string_view text, bool preformatted);
  // Ends what is there with `count` line feeds (1 a block, 2 a paragraph).
  void BreakLines(int count);
  // A blank before the next text, unless a line starts there (between cells).
  void Separate();
  std::string Finish();
  size_t size() const { return out_.size(); }

 private:
  std::string out_;
  bool space_pending_ = false;
};

}  // namespace qm
