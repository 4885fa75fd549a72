/*
 * Opens a compose window for each new-message request, after recording it in a process-wide list
 * and tracing it on standard error.
 */
#include "ui/compose/compose_entry.h"

#include <cstdio>

#include "ui/compose/compose_window.h"

namespace qm {

namespace {
std::vector<CommandLineInfo>& Requests() {
  static std::vector<CommandLineInfo> requests;
  return requests;
}
}  // namespace

void OpenComposeForRequest(const CommandLineInfo& request) {
  Requests().push_back(request);
  std::fprintf(stderr, "quillmar: new message request: address=\"%s\" subject=\"%s\" attach=\"%s\"\n",
               request.address.c_str(), request.subject.c_str(), request.attach.c_str());
  std::fflush(stderr);
  // Created without a parent; nothing here keeps or deletes the pointer.
  auto* window = new TfrmCompose();
  window->NewMessageWithAttachment(request.address, request.subject, request.attach, request.body);
}

const std::vector<CommandLineInfo>& RequestsReceived() { return Requests(); }

}  // namespace qm
