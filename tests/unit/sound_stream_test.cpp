/*
 * Hands SoundStreamVariables the program's name and icon with a lookup over a made-up environment,
 * and compares the list of variables it returns. A property the user has already settled must be
 * missing from that list. The real process environment plays no part, because the lookup reads the
 * map of the row.
 */
#include "platform/gtk/start/sound_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace musicbox::gtk {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

TEST(SoundStreamTest, TheProgramsNameAndIconUnlessTheUserChoseThem) {
    const std::pair<std::string, std::string> name = {"PULSE_PROP_OVERRIDE_application.name",
                                                      "Marovi\xE9\x9F\xB3\xE4\xB9\x90\xE7\x9B\x92"};
    const std::pair<std::string, std::string> icon = {"PULSE_PROP_OVERRIDE_application.icon_name",
                                                      "marovi-musicbox"};
    struct Case {
        std::map<std::string, std::string> environment;
        // Compared in order: when both are due, the name comes before the icon.
        Variables expected;
    };
    // Property names must match whole: xapplication.name and application.icon_namex merely contain
    // the names, so both variables are still returned.
    const Case cases[] = {
        // nothing chosen: both
        {{}, {name, icon}},
        {{{"PULSE_PROP", "media.role=music"}}, {name, icon}},
        {{{"PULSE_PROP_application.id", "other"}}, {name, icon}},
        {{{"PULSE_PROP", "xapplication.name=x application.icon_namex=y"}}, {name, icon}},
        // the user's choice of one, each way the client library reads it, leaves that one out
        {{{"PULSE_PROP_application.name", "Mine"}}, {icon}},
        {{{"PULSE_PROP_OVERRIDE_application.name", "Mine"}}, {icon}},
        {{{"PULSE_PROP_application.icon_name", ""}}, {name}},  // set, if empty
        {{{"PULSE_PROP", "application.name=Mine"}}, {icon}},
        {{{"PULSE_PROP", "application.name\t=Mine"}}, {icon}},  // a tab before the '=' too
        {{{"PULSE_PROP", "media.role=music  application.icon_name = \"mine\""}}, {name}},
        {{{"PULSE_PROP_OVERRIDE", "application.name=\"My box\" application.icon_name=mine"}}, {}},
    };
    for (const auto& c : cases) {
        // Null means unset and "" means set but empty, a difference the row with the empty icon
        // name depends on.
        const auto lookup = [&](const char* variable) -> const char* {
            const auto found = c.environment.find(variable);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        // An empty map has no first entry to dereference.
        const std::string chosen = c.environment.empty() ? "nothing" : c.environment.begin()->first;
        EXPECT_EQ(SoundStreamVariables(name.second, icon.second, lookup), c.expected) << chosen;
    }
}

}  // namespace
}  // namespace musicbox::gtk
