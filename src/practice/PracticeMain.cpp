#include "practice/PracticeApp.h"

// One source, three programs: the build system names the flavour.
int main(int argc, char** argv) {
  return vemble::practice::practiceMain(vemble::PracticeCore::Flavour::VEMBLE_PRACTICE_FLAVOUR,
                                        argc, argv);
}
