// The addresses a drag onto the window carries, which the web view loads in
// the window when the page under the pointer does not take the drop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamri {

class DroppedAddresses {
  public:
    // A new drag: nothing of the last one counts any more.
    void clear();
    // The drag's data as a uri list (one address a line, '#' comments) or as
    // an address followed by its title on the next line.
    void note_uri_list(std::string_view text);
    void note_address_and_title(std::string_view text);
    // A script address runs in the page it is let go of over, without any
    // navigation to judge, so a drag with one is refused whole.
    bool carries_script() const;
    // The user let go of the drag over the window.
    void dropped();
    // Whether a navigation to `url` is the web view loading what was just
    // dropped; true once, for an address of a drop, never before the drop.
    bool takes(std::string_view url);

  private:
    std::vector<std::string> addresses_;  // as the parser writes them, when it can
    bool dropped_ = false;
};

}  // namespace tamri
