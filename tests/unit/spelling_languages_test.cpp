/*
 * Checks how a list of locale names becomes a list of languages: what follows "." or "@" is cut,
 * then "C", "POSIX", empty names and repeats are dropped, and the first appearance sets the order.
 */
#include "platform/portable/spelling_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamri {
namespace {

TEST(SpellingLanguages, TheUsersLanguagesInOrderEachOnce) {
    using List = std::vector<std::string>;
    const std::pair<List, List> cases[] = {
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
        {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "fr_FR", "fr", "C"},
         {"de_DE", "de", "fr_FR", "fr"}},
        {{"C.UTF-8", "C"}, {}},
        {{"POSIX"}, {}},
        {{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}, {"sr_RS", "sr"}},
        {{".UTF-8", "@euro", ""}, {}},
    };
    for (const auto& [names, languages] : cases) {
        // front() needs a name in each case's list.
        SCOPED_TRACE(names.front());
        EXPECT_EQ(spelling_languages(names), languages);
    }
}

}  // namespace
}  // namespace tamri
