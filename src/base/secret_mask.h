// Hides one secret in a stream of bytes that arrives in pieces. A piece may
// end in the middle of the secret, so the tail that could still begin it is
// held back until the next piece (or the end) decides.
#pragma once

#include <string>
#include <string_view>

namespace tamri {

class SecretMask {
  public:
    // An empty secret hides nothing.
    SecretMask(std::string secret, std::string replacement);

    // What can be written now, with every whole occurrence replaced.
    std::string feed(std::string_view piece);
    // The end of the stream: whatever was held back.
    std::string finish();

  private:
    std::string secret_;
    std::string replacement_;
    std::string held_;
};

}  // namespace tamri
