/*
 * Entry point of the windowed client; it hands its arguments to RunQuillmar.
 */
#include "ui/shell/startup.h"

int main(int argc, char** argv) { return qm::RunQuillmar(argc, argv); }
