#include "corvella/host/shell/startup.h"

int main() { corvella::host::run(); }
