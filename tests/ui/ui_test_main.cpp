// Window tests need one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/main/main_error_guard.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // The guarded application the program runs with.
  qm::TGuardedApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
