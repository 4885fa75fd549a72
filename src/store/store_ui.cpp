/*
 * Holds the process-wide UI and task-starter hooks behind one mutex. Setters swap in a new pointer
 * and hand back the old one; getters return a shared copy, so a caller keeps its object alive if
 * the hook is replaced meanwhile.
 */
#include "store/store_ui.h"

#include <mutex>

#include "store/store_lock.h"

namespace qm {

namespace {

std::mutex& HooksMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<StoreUi>& UiSlot() {
  static std::shared_ptr<StoreUi> ui;
  return ui;
}
std::shared_ptr<MailTaskStarter>& StarterSlot() {
  static std::shared_ptr<MailTaskStarter> starter;
  return starter;
}

}  // namespace

std::shared_ptr<StoreUi> SetStoreUi(std::shared_ptr<StoreUi> ui) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  std::swap(UiSlot(), ui);
  return ui;
}

std::shared_ptr<StoreUi> GetStoreUi() {
  std::lock_guard<std::mutex> lock(HooksMutex());
  return UiSlot();
}

bool AskStoreQuestion(const std::string& text, const std::string& title) {
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  // Without a UI the answer counts as no; with one, the store lock is dropped while the question
  // is shown.
  if (!ui) return false;
  StoreUnlock unlock;
  return ui->AskYesNo(text, title);
}

std::shared_ptr<MailTaskStarter> SetMailTaskStarter(std::shared_ptr<MailTaskStarter> starter) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  std::swap(StarterSlot(), starter);
  return starter;
}

std::shared_ptr<MailTaskStarter> GetMailTaskStarter() {
  std::lock_guard<std::mutex> lock(HooksMutex());
  return StarterSlot();
}

}  // namespace qm
