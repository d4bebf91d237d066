// Prints the arguments as the shell reads them, one a line, as hexadecimal
// UTF-8 bytes, so that no console code page can alter what the test sees.
#include <cstdio>

#include "platform/process_info.h"

int main(int argc, char** argv) {
    for (const std::string& argument : tamri::command_line_arguments(argc, argv)) {
        for (unsigned char c : argument) std::printf("%02x", c);
        std::printf("\n");
    }
    return 0;
}
