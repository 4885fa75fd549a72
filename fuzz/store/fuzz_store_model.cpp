// Engine operations decoded from the input, checked step by step against an
// in-memory model of the mailbox (the harness of the random test).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "store/tqdb_model.h"

namespace {

std::string WorkDir() {
  static std::string dir = [] {
    std::string tmpl = qm::SystemTempDir() + "fuzz-model-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    return qm::IncludeTrailingSlash(mkdtemp(buf.data()));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm::tqdb_model;
  // Long inputs only slow the search down.
  if (size == 0) return 0;
  // The first byte turns the journal on or off.
  const bool journaled = data[0] & 1;
  std::vector<Op> ops = DecodeOps(data + 1, size - 1 < 256 ? size - 1 : 256);
  auto fails = [journaled](const std::vector<Op>& v) { return RunOps(v, WorkDir(), journaled).has_value(); };
  if (auto failure = RunOps(ops, WorkDir(), journaled)) {
    std::vector<Op> small = Shrink(ops, fails);
    std::fprintf(stderr, "journal %s: %s\n%s", journaled ? "on" : "off",
                 RunOps(small, WorkDir(), journaled).value_or(*failure).c_str(), Describe(small).c_str());
    std::abort();
  }
  return 0;
}
