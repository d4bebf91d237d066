// Every fuzzer reads URLs as the shipped programs do: with the platform's
// conversion of domain names, given before the first input.
#include "base/url.h"
#include "platform/idna.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tamri::give_url_parser_domain_to_ascii(tamri::domain_to_ascii);
    return 0;
}
