/*
 * Program entry point; all startup work happens in corvella::host::run.
 */
#include "corvella/host/startup/startup.h"

int main() { corvella::host::run(); }
