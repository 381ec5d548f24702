/*
 * Hands the command line to QorMain, whose result becomes the exit status.
 */
#include "job/convert.h"

int main(int argc, char** argv) { return qor::QorMain(argc, argv); }
