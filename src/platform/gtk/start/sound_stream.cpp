/*
 * Builds the environment variables that label the program's sound streams, then sets them for
 * processes started later to inherit. NameSoundStreams passes std::getenv as the lookup to
 * SoundStreamVariables, which leaves out a property when UserSet finds that the user has already
 * chosen it.
 */
#include "platform/gtk/start/sound_stream.h"

#include <glib.h>

#include <cstdlib>

namespace musicbox::gtk {

namespace {

// Whether a property list in the client library's text form (key=value key="value") names
// `key`.
bool NamesKey(const char* list, const std::string& key) {
    if (list == nullptr) return false;
    const std::string text(list);
    // A hit counts only as a whole key: at the start or after whitespace, with '=' next after
    // optional blanks. For application.name, "my.application.name=x" fails on the dot before it
    // and "application.name.x=y" on the dot after it; the search then resumes one character
    // further on.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const bool starts = at == 0 || g_ascii_isspace(text[at - 1]);
        const auto after = text.find_first_not_of(" \t", at + key.size());
        if (starts && after != std::string::npos && text[after] == '=') return true;
    }
    return false;
}

bool UserSet(const std::string& key, const std::function<const char*(const char*)>& lookup) {
    // A variable set to an empty string still counts as set, since only null means unset.
    return lookup(("PULSE_PROP_" + key).c_str()) != nullptr ||
           lookup(("PULSE_PROP_OVERRIDE_" + key).c_str()) != nullptr ||
           NamesKey(lookup("PULSE_PROP"), key) || NamesKey(lookup("PULSE_PROP_OVERRIDE"), key);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SoundStreamVariables(
    const std::string& name, const std::string& iconName,
    const std::function<const char*(const char*)>& lookup) {
    std::vector<std::pair<std::string, std::string>> variables;
    const std::pair<const char*, const std::string*> properties[] = {
        {"application.name", &name},
        {"application.icon_name", &iconName},
    };
    for (const auto& [key, value] : properties) {
        if (!UserSet(key, lookup))
            variables.emplace_back(std::string("PULSE_PROP_OVERRIDE_") + key, *value);
    }
    return variables;
}

void NameSoundStreams(const std::string& name, const std::string& iconName) {
    const auto environment = [](const char* variable) -> const char* {
        return std::getenv(variable);
    };
    for (const auto& [variable, value] : SoundStreamVariables(name, iconName, environment)) {
        g_setenv(variable.c_str(), value.c_str(), false);
    }
}

}  // namespace musicbox::gtk
