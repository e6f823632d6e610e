#include "app/run.h"

int main(int argc, char** argv) { return brasvel::app::run(argc, argv); }
