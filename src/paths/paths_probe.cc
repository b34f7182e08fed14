// Prints base_dir, sound_dir and data_dir, one a line, for the location tests.
#include <iostream>

#include "paths/paths.h"

int main() {
  std::cout << brivelo::base_dir().string() << '\n'
            << brivelo::sound_dir().string() << '\n'
            << brivelo::data_dir().string() << '\n';
  return 0;
}
