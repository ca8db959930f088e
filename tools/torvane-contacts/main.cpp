// torvane-contacts: the application's address book from the command line.

#include <iostream>

#include "tools/torvane-contacts/ContactsTool.h"

int main(int argc, char** argv) {
    return runContactsTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
