/*
 * Hands control to bx::run_app, whose result becomes the exit code.
 */
#include "app/run_app.h"

int main() { return bx::run_app(); }
