// The main of every GoogleTest program: the URL parser gets the platform's
// conversion of domain names, as each shipped program gives it at start.
#include <gtest/gtest.h>

#include "base/url.h"
#include "platform/idna.h"

int main(int argc, char** argv) {
    tamri::give_url_parser_domain_to_ascii(tamri::domain_to_ascii);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
